// Text-mode streams against a plain model of the Windows rules: whatever the bytes and however they
// are read (by character, by line, in blocks), reading gives the bytes up to the first Ctrl-Z with
// each CR LF as LF, and writing gives every LF as CR LF.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pl.h"

namespace {

const std::string &scratch_path() {
    static std::string path = [] {
        char templ[] = "/tmp/zr_fuzz_text_XXXXXX";
        int fd = ::mkstemp(templ);
        if (fd < 0) std::abort();
        ::close(fd);
        std::atexit([] { ::unlink(scratch_path().c_str()); });
        return std::string(templ);
    }();
    return path;
}

void check(bool ok) {
    if (!ok) std::abort();
}

std::string model_read(const std::string &raw, long &end) {
    std::string out;
    std::size_t i = 0;
    for (; i < raw.size() && raw[i] != 0x1A; ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        out += raw[i];
    }
    end = static_cast<long>(i);
    return out;
}

std::string model_write(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string read_raw(const std::string &path) {
    std::string s;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    check(f != nullptr);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    const int how = data[0] % 3;
    const std::size_t chunk = 1 + data[0] / 3 % 16;
    const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string &path = scratch_path();

    // Reading.
    std::FILE *f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    f = pl::fopen(path.c_str(), "r");
    check(f != nullptr);
    std::string got;
    if (how == 0) {
        for (int c; (c = std::fgetc(f)) != EOF;) got += static_cast<char>(c);
    } else if (how == 1) {
        char line[20];
        while (std::fgets(line, static_cast<int>(chunk) + 1, f)) got += line;
    } else {
        char buf[16];
        std::size_t n;
        while ((n = std::fread(buf, 1, chunk, f)) > 0) got.append(buf, n);
    }
    long end = 0;
    std::string want = model_read(bytes, end);
    // fgets stops at a NUL byte inside the text, so by line the comparison runs up to the first one.
    if (how == 1) want = want.substr(0, std::strlen(want.c_str()));
    if (how == 1) got = got.substr(0, want.size());
    check(got == want);
    check(std::feof(f));
    if (how != 1) check(std::ftell(f) == end);
    std::fclose(f);

    // Writing.
    f = pl::fopen(path.c_str(), "w");
    check(f != nullptr);
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        std::size_t n = bytes.size() - at < chunk ? bytes.size() - at : chunk;
        check(std::fwrite(bytes.data() + at, 1, n, f) == n);
    }
    const std::string written = model_write(bytes);
    check(std::ftell(f) == static_cast<long>(written.size()));
    std::fclose(f);
    check(read_raw(path) == written);
    return 0;
}

extern "C" void zr_fuzz_make_seeds(void (*emit)(const std::uint8_t *, std::size_t)) {
    const std::string seeds[] = {
        std::string("\x00", 1) + "line 1\r\nline 2\nline 3\r\r\n\x1A tail",
        std::string("\x01", 1) + "[Application]\r\nINIFile=zr.ini\r\n\r\n",
        std::string("\x05", 1) + "\r\r\n\n\r\x1A\r\n",
        std::string("\x2F", 1) + std::string(300, 'x') + "\r\n" + std::string(5, '\r'),
    };
    for (const std::string &s : seeds) emit(reinterpret_cast<const std::uint8_t *>(s.data()), s.size());
}
