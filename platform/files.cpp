// Windows-style file names on a case-sensitive file system: '\\' becomes '/', and a part of the name
// that does not exist as spelled is looked up case-insensitively in its folder. Files opened without
// 'b' get the Windows C library's text mode (text_stream.cpp).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pl.h"
#include "platform/pl_backend.h"
#include "platform/text_stream.h"

namespace pl {

namespace {

bool exists(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const std::string &dir, const std::string &part) {
    if (dir.empty()) return part;
    if (dir == "/") return "/" + part;
    return dir + "/" + part;
}

// The entry of `dir` that equals `part` ignoring case; of several, the first in byte order, so that
// the answer does not depend on the order the folder lists them.
bool find_ignoring_case(const std::string &dir, const std::string &part, std::string &found) {
    DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool any = false;
    while (dirent *e = ::readdir(d)) {
        if (crt_stricmp(e->d_name, part.c_str()) != 0) continue;
        if (!any || std::strcmp(e->d_name, found.c_str()) < 0) found = e->d_name;
        any = true;
    }
    ::closedir(d);
    return any;
}

struct Mode {
    bool ok = false;
    char base = 0;  // 'r', 'w' or 'a'
    bool plus = false;
    bool text = true;
    bool exclusive = false;  // 'x' with 'w': the file must not exist yet
};

Mode parse_mode(const char *mode) {
    Mode m;
    if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return m;
    m.ok = true;
    m.base = mode[0];
    bool b = false, t = false;
    for (const char *p = mode + 1; *p; ++p) {
        if (*p == '+') m.plus = true;
        if (*p == 'b') b = true;
        if (*p == 't') t = true;
        if (*p == 'x') m.exclusive = true;
    }
    if (m.exclusive && m.base != 'w') m.ok = false;
    m.text = t || !b;
    return m;
}

// The name of a file in or below the current directory without the folder's own path, so that a
// fault can name a file however the caller spelled its path.
std::string relative_to_current(const std::string &path) {
    if (path.rfind("./", 0) == 0) return path.substr(2);
    if (path.empty() || path[0] != '/') return path;
    std::string cwd = sys().current_directory();
    if (!cwd.empty() && cwd.back() != '/') cwd += '/';
    if (cwd.size() > 1 && path.size() > cwd.size() && path.compare(0, cwd.size(), cwd) == 0) {
        return path.substr(cwd.size());
    }
    return path;
}

// Asks the back end whether the call on that file fails now (fault injection of the tests).
bool faulted(const char *call, const std::string &path) {
    return sys().inject_fault((std::string(call) + ":" + relative_to_current(path)).c_str());
}

// The folder part of a resolved path: "." for a name without one.
std::string folder_of(const std::string &path) {
    std::size_t cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

int fsync_path(const std::string &path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return -1;
    int r = ::fsync(fd);
    int e = errno;
    ::close(fd);
    errno = e;
    return r;
}

// The resolved names of a rename; false (errno set) without a name, or when the tests make the
// rename fail.
bool rename_paths(const char *from, const char *to, std::string &src, std::string &dst) {
    if (!from || !to || !*from || !*to) {
        errno = EINVAL;
        return false;
    }
    src = resolve_path(from, false);
    dst = resolve_path(to, true);
    if (faulted("file.rename", dst)) {
        errno = EIO;
        return false;
    }
    return true;
}

}  // namespace

std::string resolve_path(const char *name, bool creating) {
    // A missing last part keeps its spelling whether or not the caller creates it; the flag says
    // which of the two the caller means.
    (void)creating;
    if (!name) return std::string();
    std::string in(name);
    for (char &c : in) {
        if (c == '\\') c = '/';
    }
    std::string out = in.size() && in[0] == '/' ? "/" : "";
    bool searching = true;  // once a folder is missing, nothing below it can be found
    std::size_t pos = 0;
    while (pos <= in.size()) {
        std::size_t end = in.find('/', pos);
        if (end == std::string::npos) end = in.size();
        std::string part = in.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;
        std::string exact = join(out, part);
        if (searching && !exists(exact) && part != "." && part != "..") {
            std::string found;
            if (find_ignoring_case(out, part, found)) {
                part = found;
            } else {
                searching = false;
            }
        }
        out = join(out, part);
    }
    return out;
}

std::FILE *fopen(const char *name, const char *mode) {
    Mode m = parse_mode(mode);
    if (!name || !*name || !m.ok) {
        errno = EINVAL;
        return nullptr;
    }
    std::string path = resolve_path(name, m.base != 'r');
    if (faulted("file.open", path)) {
        errno = EIO;
        return nullptr;
    }
    // A folder is not a file, as on Windows; its name is not free for an exclusive creation.
    if (is_directory(path)) {
        errno = m.exclusive ? EEXIST : EISDIR;
        return nullptr;
    }
    char raw_mode[5] = {m.base, 0, 0, 0, 0};
    int n = 1;
    if (m.plus) raw_mode[n++] = '+';
    raw_mode[n++] = 'b';
    // Exclusive creation neither replaces a file nor follows a link of that name.
    if (m.exclusive) raw_mode[n] = 'x';
    std::FILE *raw = std::fopen(path.c_str(), raw_mode);
    if (!raw || !m.text) return raw;
    return open_text_stream(raw, m.base, m.plus);
}

int remove(const char *name) {
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    std::string path = resolve_path(name, false);
    if (faulted("file.remove", path)) {
        errno = EIO;
        return -1;
    }
    // Removes files only, as on Windows; folders stay.
    return ::unlink(path.c_str());
}

int rename(const char *from, const char *to) {
    std::string src, dst;
    if (!rename_paths(from, to, src, dst)) return -1;
    struct stat s1, s2;
    if (::lstat(src.c_str(), &s1) != 0) return -1;
    if (::lstat(dst.c_str(), &s2) == 0) {
        // The new name must be free, as on Windows; only a change of case of the same file passes,
        // and then the file takes the spelling given.
        if (s1.st_dev != s2.st_dev || s1.st_ino != s2.st_ino) {
            errno = EEXIST;
            return -1;
        }
        std::size_t cut = dst.rfind('/');
        std::string given(to);
        std::size_t gcut = given.find_last_of("/\\");
        dst = (cut == std::string::npos ? std::string() : dst.substr(0, cut + 1)) +
              (gcut == std::string::npos ? given : given.substr(gcut + 1));
    }
    return std::rename(src.c_str(), dst.c_str());
}

bool file_exists(const char *name) {
    if (!name || !*name) return false;
    std::string path = resolve_path(name, false);
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

long long readable_size(const char *name) {
    if (!name || !*name) return -1;
    std::string path = resolve_path(name, false);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

int replace(const char *from, const char *to) {
    std::string src, dst;
    if (!rename_paths(from, to, src, dst)) return -1;
    // A folder of that name is not a file to replace.
    if (is_directory(dst)) {
        errno = EISDIR;
        return -1;
    }
    return std::rename(src.c_str(), dst.c_str());
}

int close_synced(std::FILE *f, const char *name) {
    if (!f) {
        errno = EINVAL;
        return -1;
    }
    std::string path = resolve_path(name, false);
    int error = 0;  // the first failure's
    auto step = [&](const char *call, auto &&run) {
        if (error) return;
        if (faulted(call, path)) {
            error = ENOSPC;  // as a full disk answers
        } else if (run() != 0) {
            error = errno ? errno : EIO;
        }
    };
    step("file.flush", [&] { return std::fflush(f); });
    // A text-mode stream has no descriptor of its own (its bytes reach the file at once): the file
    // is synced through one opened for the purpose, which reaches the same data.
    step("file.sync", [&] {
        int fd = ::fileno(f);
        return fd >= 0 ? ::fsync(fd) : fsync_path(path, O_RDONLY);
    });
    const bool close_faulted = faulted("file.close", path);
    errno = 0;
    if (std::fclose(f) != 0 && !error) error = errno ? errno : EIO;
    if (close_faulted && !error) error = ENOSPC;
    if (!error) return 0;
    errno = error;
    return -1;
}

int sync_folder(const char *name) {
    if (!name || !*name) {
        errno = EINVAL;
        return -1;
    }
    std::string path = resolve_path(name, false);
    if (faulted("file.sync_folder", path)) {
        errno = EIO;
        return -1;
    }
    return fsync_path(folder_of(path), O_RDONLY | O_DIRECTORY);
}

std::vector<std::string> folder_names(const char *name) {
    std::vector<std::string> names;
    if (!name || !*name) return names;
    DIR *d = ::opendir(folder_of(resolve_path(name, false)).c_str());
    if (!d) return names;
    while (dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

}  // namespace pl
