// Resource file index reader: the trailer and table checks on raw bytes, then the whole load and
// every packed entry read through the file layer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/zr_error.h"
#include "foundation/zr_io.h"
#include "foundation/zr_io_internal.h"
#include "foundation/zr_list.h"
#include "foundation/zr_string.h"
#include "platform/headless/hl.h"
#include "platform/pl.h"
#include "tools/writers/resource_file.h"

namespace {

// Sends each input down two independent paths and aborts when an accepted file breaks a rule.
// check_bytes calls the trailer and table parsers on memory and checks the pointers they hand
// back; load_and_read writes the same bytes to disk and goes through zr_io_init and the file
// calls. The second path runs whatever the first one decided.
ZR_MODULE_CONFIG g_quiet{0};
char g_resource[] = "RESOURCE.DAT";
ZR_FILE_CONFIG g_io{0, g_resource, nullptr};

void check_bytes(const std::uint8_t *data, std::size_t size) {
    if (size < ZR_IO_TRAILER_SIZE) return;
    ZR_IO_TRAILER t;
    if (!zr_io_parse_trailer(data + size - ZR_IO_TRAILER_SIZE, size, &t)) return;
    std::size_t toc_size = size - t.toc_offset - ZR_IO_TRAILER_SIZE;
    // A record needs at least ZR_IO_MIN_RECORD bytes, so a count the table cannot hold is dropped
    // before it sizes the index; dividing avoids a product that could overflow.
    if (t.count > toc_size / ZR_IO_MIN_RECORD) return;
    // The table is decoded in a copy because the input is const. The parsed entries point into
    // that copy, so toc has to stay alive and unchanged while index is used.
    std::vector<char> toc(data + t.toc_offset, data + t.toc_offset + toc_size);
    for (char &c : toc) c = static_cast<char>(c ^ t.key);
    // One slot more than count, for the empty entry that must close the index.
    std::vector<ZR_IO_TOC_ENTRY> index(t.count + 1);
    if (!zr_io_parse_toc(toc.data(), static_cast<std::uint32_t>(toc.size()), t.count, index.data())) return;
    const char *end = toc.data() + toc.size();
    for (std::uint32_t i = 0; i < t.count; ++i) {
        const char *block = reinterpret_cast<const char *>(index[i].block);
        if (index[i].name < toc.data() || index[i].alt_name >= block || block + ZR_IO_BLOCK_SIZE > end)
            std::abort();
    }
    if (index[t.count].name || index[t.count].block) std::abort();
}

void load_and_read(const std::uint8_t *data, std::size_t size) {
    std::FILE *f = pl::fopen(g_resource, "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    zr_error_init(&g_quiet);
    zr_list_init(&g_quiet);
    zr_string_init(&g_quiet);
    if (zr_io_init(&g_io)) {
        std::vector<std::string> names;
        for (std::uint32_t i = 0; i < g_zr_io.count; ++i) names.push_back(g_zr_io.index[i].name);
        for (const std::string &n : names) {
            ZR_IO_FILE *e = zr_io_fopen(n.c_str(), "rb");
            if (!e) continue;
            char line[64];
            int lines = 0;
            while (zr_io_fgets(line, sizeof line, e) && lines < 64) ++lines;
            zr_io_fseek(e, -7, SEEK_END);
            std::uint8_t buf[32];
            zr_io_fread(buf, 3, 10, e);
            long at = zr_io_ftell(e);
            // A seek to before the start has to fail and also leave the position where it was.
            if (zr_io_fseek(e, -1, SEEK_SET) == 0 || zr_io_ftell(e) != at)
                std::abort();  // never before its start
            // Going back 1000 may succeed in a long entry; only a success that leaves a negative
            // position is a fault.
            if (zr_io_fseek(e, -1000, SEEK_CUR) == 0 && zr_io_ftell(e) < 0) std::abort();
            zr_io_fseek(e, 1000, SEEK_END);
            if (zr_io_ftell(e) > 1000 || zr_io_fgetc(e) != -1) std::abort();  // never past its end
            zr_io_fclose(e);
        }
    }
    // Called after a refused file as well as an accepted one.
    zr_io_deinit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool ready = false;
    if (!ready) {
        hl::reset();
        ready = true;
    }
    check_bytes(data, size);
    load_and_read(data, size);
    return 0;
}

extern "C" void zr_fuzz_make_seeds(void (*emit)(const std::uint8_t *, std::size_t)) {
    auto bytes = [](const char *s) {
        return std::vector<std::uint8_t>(s, s + std::char_traits<char>::length(s));
    };
    std::vector<writers::ResourceEntry> entries = {
        {"DATA\\TEXTS.TXT", "TEXTS.TXT", bytes("[Application]\r\nINIFile=zrvanto.ini\r\nlast"), 0x5C},
        {"LEVEL\\ALIEN.DEF", "", bytes("a\rb\n\rc"), 0x00},
        {"E", "F", {}, 0xFF},
    };
    writers::ResourceOptions o;
    o.toc_key = 0x3B;
    std::vector<std::uint8_t> seed = writers::resource_write(entries, o);
    emit(seed.data(), seed.size());
    // The second seed has a single entry and the writer's default options, with no toc_key set
    // here.
    seed = writers::resource_write({entries[0]});
    emit(seed.data(), seed.size());
}
