// The text topic: TEXTS.TXT with its language list and splash pictures, messages and credits,
// the level table, the help file and the hi-score table.
#include "tools/datatree/datatree.h"
#include "tools/datatree/texts.h"

void dt_texts(DataTree &tree) {
    dt::put_texts_file(tree);
    dt::put_messages(tree);
    dt::put_levels(tree);
    dt::put_help(tree);
    dt::put_hiscores(tree);
}
