// The splash pictures: one per language, in the formats the picture readers take.
#pragma once

#include <string>

struct DataTree;

namespace dt {

// File of the splash picture of language 0..5 (the order of the language list).
std::string splash_file(int language);
// Draws that picture with the language's subtitle and adds it to the tree.
void put_splash(DataTree &tree, int language, const std::string &subtitle);

}  // namespace dt
