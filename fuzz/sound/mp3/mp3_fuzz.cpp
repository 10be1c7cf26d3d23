// Fuzz target: any bytes are opened as an MP3 image and read as 16-bit stereo at 44.1 kHz for up to
// 10 s of output in reads of changing sizes, then opened again looping and read as 8-bit mono at
// 22.05 kHz for 0.2 s (a downmix, a rate step and the restart). Seeds: the start of every fixture and
// crafted frames of the frame writer.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/mp3/mp3.h"
#include "tools/writers/mp3_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    ZR_SOUND_FORMAT stereo{16, 2, 44100, 44100};
    MP3_STREAM *s = mp3_open_image(data, int(size), 1, &stereo);
    if (s) {
        std::vector<uint8_t> out(20000);
        int total = 0;
        uint32_t chunk = 1u + data[0] * 37u;
        while (total < 44100 * 4 * 10) {
            int n = int(chunk % uint32_t(out.size()));
            if (!mp3_read(s, out.data(), n)) break;
            total += n;
            chunk = chunk * 7u + 13u;
        }
        mp3_close(s);
    }
    ZR_SOUND_FORMAT mono{8, 1, 22050, 22050};
    s = mp3_open_image(data, int(size), 3, &mono);
    if (s) {
        std::vector<uint8_t> out(4410);
        mp3_read(s, out.data(), int(out.size()));
        mp3_close(s);
    }
    return 0;
}

extern "C" void zr_fuzz_make_seeds(void (*emit)(const uint8_t *, size_t)) {
    const char *fixtures[] = {"sine1k_128_js", "sine1k_128_crc", "noise_96",    "sine1k_24k_mono",
                              "tones_16k",     "tones_vbr_tags", "tones_22k_64"};
    for (const char *name : fixtures) {
        std::ifstream in(std::string(ZR_MP3_FIXTURES) + "/" + name + ".mp3", std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (b.size() > 3000) b.resize(3000);
        if (!b.empty()) emit(b.data(), b.size());
    }
    // Crafted: intensity stereo with scale factors, a mixed block, an MPEG-2 frame.
    std::vector<uint8_t> image;
    writers::Mp3Frame is;
    is.mode = 1;
    is.mode_extension = 3;
    for (int gr = 0; gr < 2; ++gr) {
        is.gr[gr][1].scalefac_compress = 4;
        for (int b = 0; b < 11; ++b) is.gr[gr][1].main_data.put(uint32_t(b % 8), 3);
        is.gr[gr][0].big_values = 4;
        is.gr[gr][0].table_select[0] = 1;
        for (int i = 0; i < 4; ++i) is.gr[gr][0].main_data.put(0b01, 2);  // (1, 0) without its sign
    }
    writers::Mp3Frame mixed;
    for (int gr = 0; gr < 2; ++gr) {
        writers::Mp3Granule &g = mixed.gr[gr][0];
        g.window_switching = 1;
        g.block_type = 2;
        g.mixed = 1;
        g.big_values = 30;
        g.table_select[0] = g.table_select[1] = 1;
        for (int i = 0; i < 30; ++i) g.main_data.put(1, 1);
    }
    writers::Mp3Frame mpeg2;
    mpeg2.id = 0;
    mpeg2.mode = 1;
    mpeg2.mode_extension = 1;
    mpeg2.bitrate_index = 8;
    mpeg2.gr[0][1].scalefac_compress = 288;
    for (int b = 0; b < 7; ++b) mpeg2.gr[0][1].main_data.put(uint32_t(b), 4);
    for (const writers::Mp3Frame *f : {&is, &mixed, &mpeg2}) {
        std::vector<uint8_t> one = writers::mp3_frame_write(*f);
        for (int i = 0; i < 3; ++i) image.insert(image.end(), one.begin(), one.end());
        emit(image.data(), image.size());
        image.clear();
    }
}
