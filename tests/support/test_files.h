// Files for tests, in the fresh current directory that each test starts in. Paths are plain
// relative POSIX paths; missing folders are made.
#pragma once

#include <string>

namespace zt {
void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);  // empty when the file cannot be read
// How many names beside a file look like its temporary files ("<file>.tmp", "<file>.<any>.tmp"),
// ignoring case.
int temporaries_of(const std::string &file);
}  // namespace zt
