// Writes the source PCM of every MP3 fixture as raw little-endian 16-bit files into the folder given,
// one "<name>.raw" each, and prints one line per fixture: name, rate, channels, encoder options.
#include <cstdio>
#include <string>

#include "tools/mp3fixtures/signals.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mp3fixtures OUTPUT_DIR\n");
        return 2;
    }
    for (const mp3fixtures::Fixture &f : mp3fixtures::fixtures()) {
        std::vector<int16_t> pcm = mp3fixtures::fixture_pcm(f);
        std::string path = std::string(argv[1]) + "/" + f.name + ".raw";
        std::FILE *out = std::fopen(path.c_str(), "wb");
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        for (int16_t v : pcm) {
            unsigned char b[2] = {static_cast<unsigned char>(v & 0xFF),
                                  static_cast<unsigned char>((v >> 8) & 0xFF)};
            std::fwrite(b, 1, 2, out);
        }
        std::fclose(out);
        std::printf("%s %d %d %s\n", f.name, f.rate, f.channels, f.lame_args);
    }
    return 0;
}
