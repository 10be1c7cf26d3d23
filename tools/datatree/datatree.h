// The builder of the game's data tree: every file the program reads, made in code, the same bytes
// on every build. Each topic adds its files to one DataTree; the tree is then written out, the
// read-only files that are packed go into RESOURCE.DAT as well.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct DataTree {
    struct File {
        std::vector<uint8_t> bytes;
        bool packed = false;         // also stored in RESOURCE.DAT
        bool keep_existing = false;  // a file the program updates: written only when missing
    };
    // Names are the program's own, Windows style ("DATA\\TEXTS.TXT"); the tree on disk uses the
    // same spelling with '/' separators.
    std::map<std::string, File> files;

    void put(const std::string &name, std::vector<uint8_t> bytes, bool packed);
    void put_text(const std::string &name, const std::string &text, bool packed);
    const std::vector<uint8_t> *get(const std::string &name) const;
};

// Topics, one file each. They run in this order: later topics may read what earlier ones made.
void dt_art(DataTree &tree);    // palette, colour tables, font, worlds, sprites, pictures, animations
void dt_texts(DataTree &tree);  // TEXTS.TXT, languages, messages, credits, level table, help, hi-scores
void dt_sound(DataTree &tree);  // sound effects and music
void dt_demos(DataTree &tree);  // the attract list and the recorded demos

// Writes every file under `root` and RESOURCE.DAT; false with a message on standard error when a
// file can't be written.
bool dt_write(const DataTree &tree, const std::string &root);
// Reads every packed file back from root's RESOURCE.DAT through the program's file layer; false
// with a message on standard error for each one that is missing or differs.
bool dt_verify(const DataTree &tree, const std::string &root);
