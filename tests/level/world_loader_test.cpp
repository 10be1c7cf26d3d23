// The level definition loader: a valid level's tables, the texture page layout, every line kind,
// the fatal inputs with their exact messages, and hostile files that must be refused.
#include <algorithm>
#include <cstring>

#include "tests/level/world_support.h"

namespace {

using lt::WorldTest;
using writers::LevelDef;

// Compares whole messages after adding the prefix that fatal_error puts in front, so a message
// that merely contains the text is not counted.
int count_messages(const std::string &text) {
    return static_cast<int>(std::count(lt::g_messages.begin(), lt::g_messages.end(), "Error: " + text));
}

TEST_F(WorldTest, SmallLevelFillsTablesAndTexturePages) {
    LevelDef d = lt::small_level();
    // The name is written in lower case on purpose: it must find S1, since names match without
    // regard to case.
    d.sprite(3, "s1", -50, -100);  // percentages of the 100 x 40 picture
    d.line("#F9=F1.PCX%5#");       // blend and bottom anchor together
    ASSERT_EQ(load(d), 0);
    EXPECT_TRUE(lt::g_messages.empty());

    // F1, F2, W1 and F9 in the order of their lines. F9 is the third floor, so its texture lies at
    // 2 * 32 = 64 although its entry comes after the wall's.
    EXPECT_EQ(g_bitmap_count, 4);
    EXPECT_EQ(g_bitmap_index[3].blend, 5);
    EXPECT_EQ(g_bitmap_index[3].anchor_bottom, 1);
    EXPECT_EQ(g_bitmap_index[3].offset, 64);
    EXPECT_EQ(g_sprite_bitmap_count, 1);
    EXPECT_STREQ(g_bitmap_index[0].name, "F1");
    // Two floors in one 32-row band, the wall area after it.
    EXPECT_EQ(g_bitmap_index[0].offset, 0);
    EXPECT_EQ(g_bitmap_index[1].offset, 32);
    // The buffer is a page 256 bytes wide. The floors take one band of 32 rows, so the wall area
    // starts at byte 8192; one band of 64 rows for the wall brings the total to 24576.
    EXPECT_EQ(g_bitmap_index[2].offset, 32 * 256);
    EXPECT_EQ(g_tile_buffer_size, 32 * 256 + 64 * 256);
    // A texel lies at the slot's offset + 256 * row + column. Row 5, column 7 of this picture is
    // 13.
    EXPECT_EQ(g_tile_buffer[64 + 256 * 5 + 7], 1 + 12);           // F9 holds the same picture
    EXPECT_EQ(g_tile_buffer[256 * 5 + 7], 1 + 12);                // F1 texel (7, 5)
    EXPECT_EQ(g_tile_buffer[32 * 256 + 256 * 63 + 31], 20 + 63);  // W1 texel (31, 63)
    EXPECT_EQ(g_bitmap_index[0].has_transparent, 0);
    EXPECT_EQ(g_bitmap_index[1].has_transparent, 1);
    EXPECT_EQ(g_bitmap_index[1].blend, 2);
    EXPECT_EQ(g_bitmap_index[2].anchor_bottom, 1);

    const TILE_DEF &t = tiles[1];
    EXPECT_TRUE(t.defined);
    EXPECT_FALSE(tiles[0].defined);
    // Faces are indices into the bitmap table, with the two floors first and the four walls after
    // them; -1 is the index that the name NULL gives. The stretch flags exist for the four walls,
    // so stretch[1] belongs to face[3].
    const int16_t faces[6] = {0, 1, 2, 2, -1, 2};
    const int16_t stretch[4] = {0, 1, 0, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(t.face[k], faces[k]) << k;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t.stretch[k], stretch[k]) << k;

    const SPRITE_BITMAP &b = g_sprite_bitmap_index[0];
    EXPECT_EQ(b.height, 100);
    EXPECT_EQ(b.width, 40);
    EXPECT_EQ(b.blend, 1);
    EXPECT_EQ(b.owns_pixels, 1);
    EXPECT_EQ(b.anim, -1);
    EXPECT_EQ(b.pixels[1], 0);
    EXPECT_EQ(b.pixels[40 * 99 + 2], 99);

    EXPECT_EQ(sprites[1].height, 10);
    EXPECT_EQ(sprites[1].width, 8);
    EXPECT_EQ(sprites[1].extra[7], 8);
    // A negative size is a percentage of the picture, height first. 0.01f lies just below 0.01, so
    // the product is about 49.999999. It has to be truncated before it is rounded to float, which
    // would make it 50; the width gives 39 instead of 40 for the same reason.
    EXPECT_EQ(sprites[3].height, 49);  // 100 * 50 * 0.01f truncates to 49
    EXPECT_EQ(sprites[3].width, 39);
    EXPECT_FALSE(sprites[4].defined);
}

TEST_F(WorldTest, TextureSlotsFollowThePageFormulas) {
    lt::put("T1.PCX", lt::pcx_fill(8, 8, 5));
    LevelDef d;
    // Floors are 64 texels square, walls 128 wide and 16 high. The slots follow these sizes and
    // not the 8 x 8 picture.
    d.param('a', 4).param('b', 4).texture_sizes(64, 128, 16);
    for (int i = 0; i < 5; ++i) d.floor("F" + std::to_string(i), "T1.PCX");
    for (int i = 0; i < 3; ++i) d.wall("W" + std::to_string(i), "T1.PCX");
    ASSERT_EQ(load(d), 0);
    // 256 / 64 = 4 floors fit side by side, so the fifth opens a second band of 64 rows and the
    // walls start at 32768.
    const int floor_area = 2 * 64 * 256;  // five 64-texel floors: four per band
    const int32_t expected[8] = {
        0, 64, 128, 192, 64 * 256, floor_area, floor_area + 128, floor_area + 16 * 256};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g_bitmap_index[i].offset, expected[i]) << i;
    // Two walls fit side by side, so three walls need two bands of 16 rows: 32768 + 8192 = 40960
    // bytes.
    EXPECT_EQ(g_tile_buffer_size, floor_area + 2 * 16 * 256);
}

TEST_F(WorldTest, AnimationLinesMakeEntriesAndCapFrames) {
    LevelDef d = lt::small_level();
    d.animation("WATER", {{"f1", 4}, {"F2", 6}}, true);
    // One frame more than an animation can hold. The surplus frame is reported and dropped, and
    // the load goes on.
    std::vector<std::pair<std::string, int>> many(41, {"F1", 1});
    d.animation("LONG", many);
    d.sprite_animation("SPIN", {{"S1", 3}});
    ASSERT_EQ(load(d), 0);

    const ANIM_BITMAP &water = g_anim_bitmaps[0];
    EXPECT_EQ(water.kind, ANIM_KIND_BITMAP);
    EXPECT_EQ(water.frame_count, 2);
    EXPECT_EQ(water.frame_entry[1], 1);
    EXPECT_EQ(water.delay[1], 6);
    EXPECT_EQ(water.ping_pong, 1);
    // The timer starts with the delay of the first frame.
    EXPECT_EQ(water.timer, 4.0);
    EXPECT_EQ(water.active, 1);
    EXPECT_EQ(water.loops, -1);
    EXPECT_EQ(water.owner, -1);
    // The animation is found by its own name like any bitmap, so a tile can use it as a face. The
    // temporary string gives the lookup a writable buffer.
    ASSERT_EQ(find_bitmap(std::string("water").data()), water.target);
    EXPECT_EQ(g_bitmap_index[water.target].offset, g_bitmap_index[0].offset);

    EXPECT_EQ(g_anim_bitmaps[1].frame_count, 40);
    EXPECT_EQ(count_messages("You cant have more than 40 frames in animated bitmap : LONG"), 1);
    EXPECT_EQ(lt::g_messages.size(), 1u);

    // Bitmap and sprite animations share one table, so the first sprite animation is entry 2 here,
    // after WATER and LONG.
    const ANIM_BITMAP &spin = g_anim_bitmaps[2];
    EXPECT_EQ(spin.kind, ANIM_KIND_SPRITE);
    const int entry = find_sprite_bitmap(std::string("Spin").data());
    ASSERT_EQ(entry, 1);
    EXPECT_EQ(spin.target, entry);
    EXPECT_EQ(g_sprite_bitmap_index[entry].anim, 2);
    // The entry borrows the pixels of its current frame. S1 owns them, and this flag keeps the
    // release from freeing them twice.
    EXPECT_EQ(g_sprite_bitmap_index[entry].owns_pixels, 0);
    EXPECT_EQ(g_sprite_bitmap_index[entry].pixels, g_sprite_bitmap_index[0].pixels);
    EXPECT_EQ(sprite_bitmap_anim_by_name(std::string("spin").data()), 2);
    EXPECT_EQ(sprite_bitmap_anim_by_name(std::string("NULL").data()), -1);
    // The two negative results differ: -1 is the deliberate NULL, while -10 means that the name is
    // unknown.
    EXPECT_EQ(find_bitmap(std::string("null").data()), -1);
    EXPECT_EQ(find_bitmap(std::string("nothing").data()), -10);
}

TEST_F(WorldTest, SuperAnimationExpandsIntoPicturesAndAPingPongAnimation) {
    // The pictures are 6, 7 and 8 rows high, so the height of an entry tells which file it came
    // from.
    for (int k = 0; k < 3; ++k) lt::put("FLAME0" + std::to_string(k) + ".PCX", lt::pcx_fill(4, 6 + k, 9));
    LevelDef d = lt::small_level();
    d.super_animation("FIRE", "FLAME", 3, 7, true);
    ASSERT_EQ(load(d), 0);
    // The existing S1, three numbered pictures and the animation's own entry. The files are named
    // after the base FLAME, the entries after FIRE, both with a two digit number counted from 00.
    ASSERT_EQ(g_sprite_bitmap_count, 5);
    EXPECT_STREQ(g_sprite_bitmap_index[1].name, "FIRE00");
    EXPECT_STREQ(g_sprite_bitmap_index[3].name, "FIRE02");
    EXPECT_EQ(g_sprite_bitmap_index[3].height, 8);
    EXPECT_STREQ(g_sprite_bitmap_index[4].name, "FIRE");
    const ANIM_BITMAP &a = g_anim_bitmaps[0];
    EXPECT_EQ(a.frame_count, 3);
    EXPECT_EQ(a.ping_pong, 1);
    for (int k = 0; k < 3; ++k) {
        // Entry 0 is S1, so the frames point to entries 1 to 3, and each has the one delay given
        // on the line.
        EXPECT_EQ(a.frame_entry[k], 1 + k);
        EXPECT_EQ(a.delay[k], 7);
    }
}

TEST_F(WorldTest, MovingCellsAndPathsKeepTheirFramesAndSegments) {
    LevelDef d = lt::small_level();
    // One list exactly at the limit and one just above it: both cells end with 30 frames, and the
    // longer one causes the single message.
    std::vector<std::array<int, 3>> thirty(30, {5, 1, 1}), thirty_one(31, {5, 1, 1});
    d.moving_cell(1, 2, 1, 10, 0, 1, thirty);
    d.moving_cell(2, 3, 1, 10, 0, 0, thirty_one);
    d.object_path(1, {{0, 0, 0, 10, 2}, {30, 40, 0, 10, 0}});
    d.object_path(2, {{5, 5, 5, 3, 1}});
    ASSERT_EQ(load(d), 0);
    ASSERT_EQ(g_moving_cell_count, 2);
    EXPECT_EQ(mov_cell_index[0].frame_count, 30);
    EXPECT_EQ(mov_cell_index[1].frame_count, 30);
    EXPECT_EQ(mov_cell_index[0].z, 1);
    EXPECT_EQ(mov_cell_index[0].x, 2);
    // No height is set at load time; the first update puts the starting heights into the cell.
    EXPECT_EQ(mov_cell_index[0].current_height, LEVEL_NOT_SET);
    EXPECT_EQ(lt::g_messages,
              std::vector<std::string>{"Error: You cant have more than 30 frames per moving cell"});

    const OBJECT_PATH &p = Ani_Objects_Index[0];
    EXPECT_EQ(p.frame_count, 2);
    // There is one segment for each key frame, and the last one leads back to the first. Both ways
    // are 50 long, so the velocities of the second are those of the first with the sign turned.
    EXPECT_DOUBLE_EQ(p.seg_time[0], 5.0);  // |(30, 40, 0)| / 10
    EXPECT_DOUBLE_EQ(p.vx[0], 6.0);
    EXPECT_DOUBLE_EQ(p.vy[0], 8.0);
    EXPECT_DOUBLE_EQ(p.vx[1], -6.0);
    EXPECT_DOUBLE_EQ(p.vy[1], -8.0);
    EXPECT_DOUBLE_EQ(p.time_left, 5.0);
    EXPECT_EQ(p.wait, LEVEL_NOT_SET);
    const OBJECT_PATH &q = Ani_Objects_Index[1];  // one key frame: one segment of length 0
    // The segment leads from the key frame to itself. Its velocity must be a plain 0, as dividing
    // the zero distance by the zero time would give NaN and spoil the object's position.
    EXPECT_EQ(q.seg_time[0], 0.0);
    EXPECT_EQ(q.vx[0], 0.0);
}

TEST_F(WorldTest, ReportedLinesLetTheLoadGoOn) {
    lt::put("BACK.PCX", lt::pcx_fill(64, 40, 3));
    LevelDef d = lt::small_level();
    d.background("BACK.PCX", 90, 95);
    d.moving_cell(1, 1, 1, 0, 10, 0, {{5, 1, 1}, {0, 1, 1}});  // down above up
    d.sprite_animation("S1", {{"S1", 2}});                     // an existing sprite bitmap name
    ASSERT_EQ(load(d), 0);
    EXPECT_EQ(lt::g_messages,
              (std::vector<std::string>{
                  "Error: *Scale for background should be at least 100 -> 90",
                  "Error: Scale for background should be at least 100 -> 95",
                  "Error: The down face altitude cant be higher than the up face in moving cell: 1 1",
                  "Error: Sprite Bitmap name already exist : S1",
              }));
    // The values below 100 are reported but kept as they were given.
    EXPECT_EQ(g_level_params.background_scale_h, 90);
    EXPECT_EQ(g_level_params.background_scale_v, 95);
    // One request for each of the four messages. The test host counts the requests instead of
    // ending the process, which is what lets the load run on to its normal result.
    EXPECT_EQ(lt::g_quits, 4);
}

TEST_F(WorldTest, MissingDefinitionFileReturnsOneAndKeepsNothing) {
    // A missing level file is left to the caller to handle: the result is 1, without a message and
    // without a quit request.
    EXPECT_EQ(Load_Level("NONE.DEF", "NONE.MAP", 1), 1);
    EXPECT_EQ(objects, nullptr);
    EXPECT_TRUE(lt::g_messages.empty());
}

TEST_F(WorldTest, LineLengthLimit) {
    LevelDef d = lt::small_level();
    d.line(";" + std::string(9998, 'x'));  // 9,999 characters
    ASSERT_EQ(load(d), 0);
    // The first level is released so that the null check on objects at the end speaks for the
    // refused load.
    free_level();
    LevelDef e = lt::small_level();
    // With the semicolon this line has 10,000 characters, one above the limit.
    e.line(";" + std::string(9999, 'x'));
    expect_fatal([&] { load(e); }, "ERROR : Line is too long! ( maximun 9999 )");
    EXPECT_EQ(objects, nullptr);
}

TEST_F(WorldTest, PageCopiesStopAtTheSlotAndReportZeroTexels) {
    std::vector<uint8_t> page(256 * 8, 0xAA);
    const std::vector<uint8_t> picture(6 * 5, 3);  // 6 wide, 5 high
    struct Case {
        int max_w, max_h, rows, cols;
    };
    // Offset 256 + 10 is row 1, column 10 of the page. The 4 x 3 slot cuts the picture to rows 1
    // to 3 and columns 10 to 13. The 8 x 8 slot is larger than the picture, which is copied in its
    // own size and not stretched. Bytes around the copy must keep their 0xAA, since they may
    // belong to a neighbouring slot.
    for (const Case c : {Case{4, 3, 3, 4}, Case{8, 8, 5, 6}}) {
        std::fill(page.begin(), page.end(), 0xAA);
        EXPECT_EQ(copy_block_to_page(5, 6, picture.data(), page.data(), 256 + 10, c.max_w, c.max_h), 0);
        for (int r = 0; r < 8; ++r)
            for (int x = 0; x < 256; ++x) {
                const bool inside = r >= 1 && r < 1 + c.rows && x >= 10 && x < 10 + c.cols;
                ASSERT_EQ(page[r * 256 + x], inside ? 3 : 0xAA) << r << "," << x;
            }
    }
    std::vector<uint8_t> with_zero = picture;
    with_zero[5 * 4 + 5] = 0;  // row 4, column 5: outside a 4 x 3 slot
    // Row 4 lies below the three rows that a 4 x 3 slot takes, so the zero is neither copied nor
    // reported. The 6 x 5 slot takes the whole picture and returns 1, which marks the texture as
    // having transparent texels.
    EXPECT_EQ(copy_block_to_page(5, 6, with_zero.data(), page.data(), 0, 4, 3), 0);
    EXPECT_EQ(copy_block_to_page(5, 6, with_zero.data(), page.data(), 0, 6, 5), 1);
    char text[] = "Mixed case 9!";
    upper_in_place(text);
    EXPECT_STREQ(text, "MIXED CASE 9!");
}

// The code is the process's exit code: 1 in the cases where a picture file cannot be opened, 0 in
// the others.
struct FatalCase {
    const char *line;
    const char *message;
    int code;
};

TEST_F(WorldTest, FatalLinesEndTheProcessWithTheirMessage) {
    // Names are converted to upper case before they are compared and reported, so #f1 collides
    // with F1. NULL is refused as a sprite's picture and as an animation frame, although a tile
    // face may use it. One frame passes the count check of a super animation, which then fails on
    // its first file, BASE00.PCX. The long names have 40 and 38 characters, one above their
    // limits; a super animation's limit is two lower, as its pictures add two digits: 37 + 2 = 39.
    const FatalCase cases[] = {
        {"#f1=F1.PCX", "Bitmap name already exist : F1", 0},
        {"^s1=S1.PCX", "Sprite Bitmap name already exist : S1", 0},
        {"#F3=NOPE.PCX", "Cant open the file : NOPE.PCX", 1},
        {"%2=F1,F1,W1,W1,W1", "Very Few parameters in tile number 2", 0},
        {"%2=F1!,F1,W1,W1,W1,W1", "ERROR: You couldn't use the property '!' for floors - Tile 2", 0},
        {"%201=F1,F1,W1,W1,W1,W1", "Wrong tile number : 201", 0},
        {"%0=F1,F1,W1,W1,W1,W1", "Wrong tile number : 0", 0},
        {"%1=F1,F1,W1,W1,W1,W1", "Tile number already defined : 1", 0},
        {"%2=F1,F1,W1,W1,W1,NOPE", "Bitmap name don't exist : NOPE", 0},
        {"&299=S1,1,1,0,0,0,0,0,0,0,0,0", "Wrong sprite number : 299", 0},
        {"&1=S1,1,1,0,0,0,0,0,0,0,0,0", "Sprite number already defined : 1", 0},
        {"&5=S1,1,1,0,0,0,0,0,0,0,0", "Very Few parameters in sprite number 5", 0},
        {"&5=NOPE,1,1,0,0,0,0,0,0,0,0,0", "Sprite Bitmap name don't exist : NOPE", 0},
        {"&5=NULL,1,1,0,0,0,0,0,0,0,0,0", "Sprite Bitmap name don't exist : NULL", 0},
        {">A=F1 5,NOPE 5", "Bitmap doesn't exist NOPE", 0},
        {">A=NULL 5", "Bitmap doesn't exist NULL", 0},
        {">A=F1 5,F2", "Delay Parameter missing in animated bitmap A", 0},
        {">A=", "An animated bitmap should have at least 1 frame! -> A", 0},
        {">F1=F2 5", "Bitmap name already exist : F1", 0},
        {"<A=NOPE 5", "Sprite Bitmap doesn't exist NOPE", 0},
        {"]X=BASE,3", "Parameters missing in super animated bitmap X", 0},
        {"]X=BASE,100,2", "Wrong number of frames in super animated bitmap ( 0..99 ) : X", 0},
        {"]X=BASE,0,2", "An animated bitmap should have at least 1 frame! -> X", 0},
        {"]X=BASE,1,2", "Cant open the file : BASE00.PCX", 1},
        {"*1,1=9 10 0 0,5 1 1,0 1 1", "A tile number used by an animated cell, is NOT defined! ->9", 0},
        {"*1,1=1 10 0", "Parameters missing in moving cell -> z:1 x:1", 0},
        {"*1,1=1 10 0 0,5", "Speed parameter missing in moving cell -> 1 x:1", 0},
        {"*1,1=1 10 0 0,5 1", "Delay parameter missing in moving cell -> 1 x:1", 0},
        {"*1,1=1 10 0 0,5 1 1", "A moving cell should have at least 2 frames! -> 1 x:1", 0},
        {"*6,1=1 10 0 0,5 1 1,0 1 1", "A moving cell is outside the world! -> z:6 x:1", 0},
        {"*1,-1=1 10 0 0,5 1 1,0 1 1", "A moving cell is outside the world! -> z:1 x:-1", 0},
        {"+7=0 0 0 1 1", "An Sprite number used by an animated objetc, is NOT defined! -> 7", 0},
        {"+300=0 0 0 1 1", "An Sprite number used by an animated objetc, is NOT defined! -> 300", 0},
        {"+1=5", "'Y' parameter missing in animated object -> 1", 0},
        {"+1=5 5", "'Z' parameter missing in animated object -> 1", 0},
        {"+1=5 5 5", "Speed parameter missing in animated object -> 1", 0},
        {"+1=5 5 5 1", "Delay parameter missing in animated object -> 1", 0},
        {"+1=", "An animated objectl should have at least 1 frame! -> 1", 0},
        {"@d0", "Wrong floor size ( 1..256 ) in line @d : 0", 0},
        {"@e257", "Wrong wall width ( 1..256 ) in line @e : 257", 0},
        {"@c0", "Wrong cell size ( 1..32767 ) in line @c : 0", 0},
        {"@a0", "Wrong world width ( 1..32767 ) in line @a : 0", 0},
        {"#ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ=F1.PCX",
         "Name too long in bitmap line ( maximun 39 characters ) : ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ",
         0},
        {"]ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGH=B,2,2",
         "Name too long in super animated bitmap line ( maximun 37 characters ) : "
         "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGH",
         0},
    };
    for (const FatalCase &c : cases) {
        SCOPED_TRACE(c.line);
        LevelDef d = lt::small_level();
        // The bad line comes after a complete small level, so the tables and the tile buffer are
        // already in use when the load fails. The null checks below show that the failed load
        // releases them.
        d.line(c.line);
        expect_fatal([&] { load(d); }, c.message, c.code);
        EXPECT_EQ(objects, nullptr);
        EXPECT_EQ(g_tile_buffer, nullptr);
        // Each case has to start from the same parameters, whatever the refused line has left in
        // them.
        g_level_params = lt::default_params();
    }
}

TEST_F(WorldTest, BitmapLineBeforeTheSizeLinesIsFatal) {
    // The picture exists, so the load cannot fail for want of the file.
    lt::put("F1.PCX", lt::pcx_fill(4, 4, 1));
    LevelDef d;
    // The wall height, f, comes after the floor. The first bitmap line needs all the sizes to lay
    // out the tile buffer, so it must not go on with one of them unset.
    d.param('d', 32).param('e', 32).floor("F1", "F1.PCX").param('f', 64);
    expect_fatal([&] { load(d); }, "ERROR FATAL!!!");
}

TEST_F(WorldTest, TableCapacitiesAreRefused) {
    LevelDef cells = lt::small_level();
    // Several entries may name the same cell, so the table's limit of 200 is what stops the load,
    // at the last line.
    for (int i = 0; i < 201; ++i) cells.moving_cell(1, 1, 1, 5, 0, 0, {{1, 1, 1}, {0, 1, 1}});
    expect_fatal([&] { load(cells); }, "Too many moving cells! ( maximun 200 )");

    LevelDef paths = lt::small_level();
    for (int i = 0; i < 201; ++i) paths.object_path(1, {{1, 1, 1, 1, 1}});
    expect_fatal([&] { load(paths); }, "Too many animated objects! ( maximun 200 )");

    LevelDef anims = lt::small_level();
    // The names all differ; otherwise the duplicate name check would end the load first.
    for (int i = 0; i < 300; ++i) anims.animation("A" + std::to_string(i), {{"F1", 1}});
    expect_fatal([&] { load(anims); }, "Too many animated Bitmaps!");

    // Animation lines also make bitmap entries: the 999th entry is the last one.
    lt::put("P.PCX", lt::pcx_fill(1, 1, 1));
    LevelDef bitmaps;
    bitmaps.param('a', 4).param('b', 4).texture_sizes(8, 8, 8);
    for (int i = 0; i < 995; ++i) bitmaps.floor("F" + std::to_string(i), "P.PCX");
    // 995 floors and four animations fill the 999 entries, and the fifth animation is one too
    // many. Five animations are far below the animation table's own limit, so the message must be
    // the one for bitmaps.
    for (int i = 0; i < 5; ++i) bitmaps.animation("A" + std::to_string(i), {{"F1", 1}});
    expect_fatal([&] { load(bitmaps); }, "Too many bitmaps");
}

TEST_F(WorldTest, TextureSlotsNeverLeaveTheTileBuffer) {
    lt::put("P.PCX", lt::pcx_fill(32, 32, 4));
    // Out of the usual order: a wall and an animation before the floors.
    LevelDef d;
    d.param('a', 4).param('b', 4).texture_sizes(32, 32, 32);
    d.wall("W1", "P.PCX").animation("A", {{"W1", 1}}).floor("F1", "P.PCX").floor("F2", "P.PCX");
    ASSERT_EQ(load(d), 0);
    // Entries follow the order of the lines, so W1 is 0, the animation 1 and F1 2. The slot must
    // come from a count of floors alone: taken from the entry number, F1 would land at 64 instead
    // of 0.
    EXPECT_EQ(g_bitmap_index[2].offset, 0);   // F1: first floor slot
    EXPECT_EQ(g_bitmap_index[3].offset, 32);  // F2
    EXPECT_EQ(g_bitmap_index[0].offset, 32 * 256);
    free_level();

    // A size line after the buffer exists must not move a texture out of it.
    LevelDef e;
    e.param('a', 4).param('b', 4).texture_sizes(32, 32, 32);
    // The buffer was laid out for 32 texel floors when F1 was read. With a size of 256 each floor
    // takes a whole band of 256 rows, so the third would start at 2 * 256 * 256 = 131072, far
    // behind the one band of 8192 bytes that the floors were given.
    e.floor("F1", "P.PCX").floor("F2", "P.PCX").param('d', 256);
    e.line("#F3=P.PCX");
    expect_fatal([&] { load(e); }, "Texture does not fit in the tile buffer : F3");
}

}  // namespace
