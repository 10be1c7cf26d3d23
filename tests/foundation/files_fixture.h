// Shared set-up of the file-layer tests: a fresh headless directory, the registry, lists and strings
// started, and helpers to write and read whole files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/zr_error.h"
#include "foundation/zr_io.h"
#include "foundation/zr_list.h"
#include "foundation/zr_string.h"
#include "platform/headless/hl.h"
#include "platform/pl.h"
#include "tools/writers/resource_file.h"

namespace files_test {

// Copies by the string's length, so no terminating NUL is added.
inline std::vector<std::uint8_t> bytes_of(const std::string &s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// Returns void because ASSERT_NE needs it; a failed open leaves only this helper and the calling
// test goes on. An empty vector still creates the file, with length 0.
inline void write_file(const char *name, const std::vector<std::uint8_t> &bytes) {
    std::FILE *f = pl::fopen(name, "wb");
    ASSERT_NE(f, nullptr) << name;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline void write_file(const char *name, const std::string &text) {
    write_file(name, bytes_of(text));
}

inline std::string read_file(const char *name) {
    std::FILE *f = pl::fopen(name, "rb");
    if (!f) return "<none>";
    std::string out;
    // An int, so that EOF stays distinct from the byte 0xFF.
    int c;
    while ((c = std::fgetc(f)) != EOF) out += static_cast<char>(c);
    std::fclose(f);
    return out;
}

// Boxes whose text contains the given message.
inline int boxes_with(const std::string &text) {
    int n = 0;
    for (const hl::Box &b : hl::boxes())
        if (b.text.find(text) != std::string::npos) ++n;
    return n;
}

class FilesTest : public ::testing::Test {
  protected:
    // The configs are static and thus shared by the tests, so start() sets all three fields of
    // io_cfg again before each zr_io_init.
    static inline ZR_MODULE_CONFIG quiet_cfg{0};
    static inline ZR_FILE_CONFIG io_cfg{0, nullptr, nullptr};
    static inline char resource_name[] = "RESOURCE.DAT";
    static inline char ini_name[] = "settings.ini";

    // The file layer is not started here: a test first puts its files in place, then calls start()
    // or start_with().
    void SetUp() override {
        hl::reset();
        zr_error_init(&quiet_cfg);
        zr_list_init(&quiet_cfg);
        zr_string_init(&quiet_cfg);
    }
    // Also runs after tests that shut the layer down themselves, so zr_io_deinit has to accept a
    // second call.
    void TearDown() override { zr_io_deinit(); }

    // Starts the layer; with a resource file name when packed entries are given.
    int start(bool with_resource, int report = 0) {
        io_cfg.report_errors = report;
        io_cfg.resource_file = with_resource ? resource_name : nullptr;
        io_cfg.ini_file = ini_name;
        return zr_io_init(&io_cfg);
    }
    // Writes the resource file before starting, because the index is read during zr_io_init.
    int start_with(const std::vector<writers::ResourceEntry> &entries, int report = 0,
                   std::uint8_t toc_key = 0x5A) {
        writers::ResourceOptions o;
        o.toc_key = toc_key;
        write_file(resource_name, writers::resource_write(entries, o));
        return start(true, report);
    }
};

}  // namespace files_test
