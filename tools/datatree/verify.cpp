// Reads every packed file back through the program's own file layer from the RESOURCE.DAT just
// written, so that a tree whose resource file the program would misread is never handed out.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/zr_io.h"
#include "tools/datatree/datatree.h"

bool dt_verify(const DataTree &tree, const std::string &root) {
    // The layer keeps its settings record while it is open and reads it after; it lives here.
    static std::string resource_path;
    static ZR_FILE_CONFIG config{};
    resource_path = root + "/RESOURCE.DAT";
    config = ZR_FILE_CONFIG{0, resource_path.data(), nullptr};
    if (zr_io_init(&config) != 1) {
        std::fprintf(stderr, "zr_datatree: the file layer can't read %s\n", resource_path.c_str());
        return false;
    }
    bool ok = true;
    for (const auto &[name, file] : tree.files) {
        if (!file.packed) continue;
        ZR_IO_FILE *f = zr_io_fopen(name.c_str(), "rb");
        if (!f || f->entry == 0) {
            std::fprintf(stderr, "zr_datatree: %s is missing from %s\n", name.c_str(), resource_path.c_str());
            if (f) zr_io_fclose(f);
            ok = false;
            continue;
        }
        std::vector<uint8_t> bytes;
        uint8_t buf[8192];
        size_t n;
        while ((n = zr_io_fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        zr_io_fclose(f);
        if (bytes != file.bytes) {
            std::fprintf(stderr, "zr_datatree: %s reads back wrong from %s\n", name.c_str(),
                         resource_path.c_str());
            ok = false;
        }
    }
    zr_io_deinit();
    return ok;
}
