// The picture topic: palette and colour tables first (every picture is drawn in that palette),
// then the fonts, the worlds with their sprites, and the attract animations.
#include "tools/datatree/art.h"
#include "tools/datatree/datatree.h"

void dt_art(DataTree &tree) {
    dt::put_palette(tree);
    dt::put_font(tree);
    dt::put_worlds(tree);
    dt::put_flics(tree);
}
