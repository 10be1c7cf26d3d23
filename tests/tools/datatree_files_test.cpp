// The built tree read back through the program's own readers: the file layer over RESOURCE.DAT
// and the disk, the picture readers, the palette, the colour tables, the fonts and the FLIC player.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_flic.h"
#include "display/picture/zr_pal.h"
#include "tests/tools/datatree_support.h"
#include "tools/writers/flic.h"

using namespace dtt;

namespace {

// Tests of the built tree use this fixture; those that make their own data are plain TESTs.
class Files : public TreeTest {};

std::string upper(std::string s) {
    // The cast matters: toupper is undefined for a negative char.
    for (char &c : s) c = (char)std::toupper((unsigned char)c);
    return s;
}

// The file on disk that a name means, each part matched without regard to case.
std::filesystem::path on_disk(const std::string &name) {
    std::filesystem::path at = ".";
    size_t start = 0;
    for (;;) {
        // Names separate folders with a backslash, so DATA\GAME.PAL is looked up as DATA and then,
        // inside the folder found, as GAME.PAL.
        size_t cut = name.find('\\', start);
        std::string part =
            upper(name.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        std::filesystem::path next;
        for (const auto &e : std::filesystem::directory_iterator(at))
            if (upper(e.path().filename().string()) == part) next = e.path();
        // Without a match the result is a path that does not exist; the caller's stream then reads
        // nothing, and the comparison with the expected bytes fails.
        if (next.empty()) return at / part;
        at = next;
        if (cut == std::string::npos) return at;
        start = cut + 1;
    }
}

}  // namespace

TEST_F(Files, PackedAndLooseCopiesAgreeAndThePackedOnesComeFromTheResourceFile) {
    int packed = 0, loose = 0;
    for (const auto &[name, file] : tree().files) {
        std::ifstream in(on_disk(name), std::ios::binary);
        std::vector<uint8_t> disk((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(disk, file.bytes) << name;
        (file.packed ? packed : loose)++;
        // Removed only after its bytes were compared. From here on a packed name can be answered
        // by RESOURCE.DAT alone, which is what the second loop relies on.
        if (file.packed) std::filesystem::remove(on_disk(name));
    }
    // The lower bounds keep the loops from passing on a nearly empty tree.
    EXPECT_GT(packed, 100);
    EXPECT_GE(loose, 3);
    // With the loose copies of packed files gone, every name still opens, in any case.
    for (const auto &[name, file] : tree().files) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(read_through_layer(name, bytes)) << name;
        EXPECT_EQ(bytes, file.bytes) << name;
        std::string lower = name;
        for (char &c : lower) c = (char)std::tolower((unsigned char)c);
        EXPECT_TRUE(read_through_layer(lower, bytes)) << lower;
    }
    // Files the program writes, and the help file, are never packed.
    for (const char *name : {"highscor.dat", "ZRVANTO.HTM", "ZRVANTO.INI", "RESOURCE.DAT"}) {
        // A name that the tree does not hold passes; what is ruled out is a packed entry.
        auto it = tree().files.find(name);
        if (it != tree().files.end()) {
            EXPECT_FALSE(it->second.packed) << name;
        }
    }
}

TEST_F(Files, EveryPictureIsAcceptedAndLevelPicturesKeepToTheLevelColours) {
    int pictures = 0;
    std::set<std::string> kinds;
    for (const auto &[name, file] : tree().files) {
        // Needs names of at least four characters, since substr throws when the start lies past
        // the end.
        std::string ext = upper(name.substr(name.size() - 4));
        if (ext != ".PCX" && ext != ".TGA" && ext != ".PNG") continue;
        ++pictures;
        kinds.insert(ext);
        ZR_BITMAP b{};
        ASSERT_EQ(zr_bit_load(&b, name.c_str(), 0), 1) << name;
        EXPECT_EQ(b.bpp, 8) << name;
        zr_bit_free(&b);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (upper(name).rfind("LEVEL\\", 0) == 0) {
            IMAGE_8 img{};
            // The 236 colours from 10 on end at 10 + 236 - 1 = 245, the upper limit checked for
            // each pixel. Colour 0 is allowed besides.
            ASSERT_EQ(load_pcx(name.c_str(), 236, 10, 10, &img), 1) << name;
            for (int i = 0; i < img.width * img.height; ++i) {
                uint8_t c = img.pixels[i];
                ASSERT_TRUE(c == 0 || (c >= 10 && c <= 245)) << name << " pixel " << i << " is " << (int)c;
            }
            // The pixels that load_pcx hands out belong to the caller.
            free_checked(img.pixels);
        }
    }
    EXPECT_GT(pictures, 200);
    // An exact set, so each of the three picture readers has had at least one file.
    EXPECT_EQ(kinds, (std::set<std::string>{".PCX", ".TGA", ".PNG"}));
}

TEST_F(Files, PaletteColourTablesAndFontsLoad) {
    ZR_PALETTE *pal = zr_pal_load("DATA\\GAME.PAL");
    ASSERT_NE(pal, nullptr);
    zr_pal_free(pal);
    const std::vector<uint8_t> &tab = *tree().get("DATA\\TRANSP.TAB");
    // One count byte, then five tables of 256 x 256 bytes. The first three are the blends checked
    // below, and the fifth, at offset 1 + 4 x 65536 = 262145, holds the light rows.
    ASSERT_EQ(tab.size(), 1 + 5 * 65536u);
    EXPECT_EQ(tab[0], 5);
    const std::vector<uint8_t> &rgb = *tree().get("DATA\\GAME.PAL");
    const uint8_t *light = tab.data() + 1 + 4 * 65536;
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(light[15 * 256 + c], c) << "tint 0, brightness 15 is the identity";
    // A colour blended with itself stays that colour in every mix; darker light rows are darker.
    for (int c = 10; c <= 245; ++c) {
        for (int t = 0; t < 3; ++t) {
            int m = tab[1 + t * 65536 + c * 256 + c];
            // Compares the colours and not the indexes, because two palette entries may hold the
            // same colour and either is a right answer.
            EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + m * 3, rgb.begin() + m * 3 + 3),
                      std::vector<uint8_t>(rgb.begin() + c * 3, rgb.begin() + c * 3 + 3));
        }
        // Row 4 of the light table against the unchanged colour: the sum of red, green and blue
        // may not grow, and the result must stay within the level colours 10 to 245.
        int dark = light[4 * 256 + c];
        EXPECT_LE(rgb[dark * 3] + rgb[dark * 3 + 1] + rgb[dark * 3 + 2],
                  rgb[c * 3] + rgb[c * 3 + 1] + rgb[c * 3 + 2]);
        EXPECT_GE(dark, 10);
        EXPECT_LE(dark, 245);
    }
    ASSERT_EQ(load_transparency_tables("data\\transp.tab"), 1);
    EXPECT_EQ(load_editor_font("data\\font.dat"), 1);
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(Files, AnimationsPlayToTheEndWithEveryChunkKind) {
    std::set<int> kinds;
    bool prefix = false;
    for (const char *name : {"DATA\\INTRO.FLI", "DATA\\ORBIT.FLC"}) {
        ZR_FLIC flic{};
        ASSERT_EQ(zr_flic_open(&flic, name, 2), 1) << name;
        EXPECT_EQ(flic.width, 320);
        EXPECT_EQ(flic.height, 200);
        int decoded = 0;
        // The two spare calls leave room for calls that decode no frame, while the limit makes a
        // player that is stuck fail the test instead of hanging it.
        for (int k = 0; k < flic.frames + 2 && decoded < flic.frames; ++k)
            decoded += zr_flic_next_frame(&flic, 1);
        EXPECT_EQ(decoded, flic.frames) << name;
        EXPECT_GT(flic.frames, 20) << name;
        zr_flic_close(&flic);
        // The chunk kinds the file holds.
        const std::vector<uint8_t> &f = *tree().get(name);
        // The chunks start after the 128-byte header, each with a 4-byte size and a 2-byte type.
        // The walk goes over the raw bytes, independent of the player.
        size_t at = 128;
        auto u32 = [&](size_t p) { return f[p] | f[p + 1] << 8 | f[p + 2] << 16 | (uint32_t)f[p + 3] << 24; };
        while (at + 6 <= f.size()) {
            uint32_t size = u32(at);
            int type = f[at + 4] | f[at + 5] << 8;
            if (type == 0xF100) prefix = true;
            if (type == 0xF1FA) {
                // A frame chunk has a 16-byte header with the number of its sub-chunks at offset
                // 6; each sub-chunk again starts with size and type, and its size leads to the
                // next one.
                size_t sub = at + 16;
                int n = f[at + 6] | f[at + 7] << 8;
                for (int i = 0; i < n; ++i) {
                    kinds.insert(f[sub + 4] | f[sub + 5] << 8);
                    sub += u32(sub);
                }
            }
            // A size of 0 would keep the walk at the same place forever.
            ASSERT_GE(size, 6u);
            at += size;
        }
    }
    EXPECT_TRUE(prefix);
    EXPECT_EQ(kinds, (std::set<int>{4, 7, 11, 12, 13, 15, 16}));
}

TEST(FliDelta, DecodesToTheNextFrame) {
    // Frames with long unchanged stretches, runs and scattered changes.
    const int w = 300, h = 4;
    std::vector<uint8_t> a(w * h, 7), b = a;
    // A skip count in this delta format is one byte, so reaching column 280 takes more than one
    // packet, for example 255 and then 25.
    for (int x = 280; x < 290; ++x) b[x] = 9;                  // a run after a long skip
    // The values wrap above 255, so column 258 gets 2. None of them comes out as 7, so all 100
    // pixels are real changes.
    for (int x = 0; x < w; x += 3) b[2 * w + x] = (uint8_t)x;  // many short literals
    b[3 * w + w - 1] = 1;                                      // the last pixel
    writers::FlicFile f;
    f.magic = 0xAF11;
    f.width = w;
    f.height = h;
    writers::FlicFrame first, second, same;
    first.chunks.push_back({15, writers::flic_brun(w, h, a.data())});
    second.chunks.push_back({12, writers::flic_delta_fli(w, h, a.data(), b.data())});
    // A delta between equal frames has nothing to change, and the third decoded frame must still
    // be b.
    same.chunks.push_back({12, writers::flic_delta_fli(w, h, b.data(), b.data())});
    f.chunks = {first, second, same};
    std::vector<uint8_t> bytes = writers::flic_write(f);
    // Without the fixture the test sets up the memory module itself, before the animation is
    // opened, and shuts it down only after the animation is closed.
    ZR_MEM_CONFIG config{0, 1 << 20};
    ASSERT_EQ(zr_mem_init(&config), 1);
    ZR_FLIC flic{};
    ASSERT_EQ(zr_flic_open_memory(&flic, bytes.data(), bytes.size(), "delta.fli", 1), 1);
    for (const std::vector<uint8_t> *want : {&a, &b, &b}) {
        ASSERT_EQ(zr_flic_next_frame(&flic, 1), 1);
        EXPECT_EQ(std::vector<uint8_t>(flic.pixels, flic.pixels + w * h), *want);
    }
    zr_flic_close(&flic);
    zr_mem_exit();
}

TEST_F(Files, TheTreeIsTheSameOnEveryBuild) {
    // Built a second time in memory only; each of its files must be in the first tree with the
    // same bytes.
    DataTree again;
    dt_art(again);
    dt_texts(again);
    dt_demos(again);
    for (const auto &[name, file] : again.files) {
        const std::vector<uint8_t> *first = tree().get(name);
        ASSERT_NE(first, nullptr) << name;
        // Comparing inside EXPECT_TRUE makes a failure print the name and not the whole contents
        // of both files.
        EXPECT_TRUE(*first == file.bytes) << name;
    }
}

TEST_F(Files, TheHiscoreTableOfThePlayerSurvivesARebuild) {
    std::vector<uint8_t> mine(80, 0);
    mine[0] = 0x39;
    mine[4] = 'A';
    {
        // The braces close the stream, so the table is on disk before dt_write runs.
        std::ofstream out("highscor.dat", std::ios::binary | std::ios::trunc);
        out.write((const char *)mine.data(), (std::streamsize)mine.size());
    }
    // The folder already holds a highscor.dat, and the write must leave it as it is.
    ASSERT_TRUE(dt_write(tree(), "."));
    std::ifstream in("highscor.dat", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {}), mine);
}

TEST_F(Files, TheBuilderChecksItsResourceFileThroughTheFileLayer) {
    // dt_verify is called with the file layer shut down; the layer is brought up again at the end
    // of the test.
    zr_io_deinit();
    EXPECT_TRUE(dt_verify(tree(), "."));
    // One byte changed inside the data of the first entry is caught.
    std::fstream f("RESOURCE.DAT", std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(3);
    char c = 0;
    f.read(&c, 1);
    // The read moved the position on to 4, so it goes back to 3. A file stream also needs a seek
    // between reading and writing.
    f.seekp(3);
    // Flipping one bit gives a different value whatever the byte was.
    c = (char)(c ^ 0x40);
    f.write(&c, 1);
    // Closing writes the changed byte out before dt_verify reads the file.
    f.close();
    EXPECT_FALSE(dt_verify(tree(), "."));
    ASSERT_EQ(zr_io_init(&g_io), 1);
}

// A folder takes the spelling of the first name in name order that passes through it.
TEST(TreeWriter, FoldersKeepTheFirstSpellingOfTheirName) {
    // Name order is by byte value, capitals first: SND\A.WAV, SND\DEEP\d.txt, Snd\Deep\c.txt,
    // snd\b.wav. So SND and DEEP are met first and their spelling is kept, whatever the order of
    // the put_text calls.
    DataTree t;
    t.put_text("SND\\A.WAV", "a", false);
    t.put_text("snd\\b.wav", "b", true);
    t.put_text("Snd\\Deep\\c.txt", "c", false);
    t.put_text("SND\\DEEP\\d.txt", "d", false);
    ASSERT_TRUE(dt_write(t, "out"));
    std::set<std::string> found;
    for (const auto &e : std::filesystem::recursive_directory_iterator("out"))
        if (e.is_regular_file()) found.insert(e.path().generic_string());
    // Only folders are respelled: b.wav keeps its own small letters. Being packed, it is inside
    // RESOURCE.DAT and also a loose file.
    EXPECT_EQ(found, (std::set<std::string>{"out/RESOURCE.DAT", "out/SND/A.WAV", "out/SND/b.wav",
                                            "out/SND/DEEP/c.txt", "out/SND/DEEP/d.txt"}));
}
