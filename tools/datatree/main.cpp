// zr_datatree FOLDER: writes the game's data tree into FOLDER (the folder the game runs from).
#include <cstdio>
#include <exception>

#include "tools/datatree/datatree.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zr_datatree FOLDER\n");
        return 2;
    }
    DataTree tree;
    try {
        dt_art(tree);
        dt_texts(tree);
        dt_sound(tree);
        dt_demos(tree);
    } catch (const std::exception &e) {
        // A topic that cannot make its files stops the build; nothing is written.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return dt_write(tree, argv[1]) && dt_verify(tree, argv[1]) ? 0 : 1;
}
