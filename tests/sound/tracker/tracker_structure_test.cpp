// Structure without audio: the block pool, the state bundles and the tables activation builds.
#include <gtest/gtest.h>

#include "sound/tracker/mod_internal.h"
#include "tests/sound/tracker/tracker_support.h"

using namespace trk;

namespace {

// A chunk has 16 slots, so the 17th block must be slot 0 of a newly linked chunk. As long as one
// block is still handed out, pool_destroy returns 0 and must leave the memory usable.
TEST(Pool, SeventeenthBlockOpensASecondChunkAndDestroyWaitsForEveryBlock) {
    MOD_POOL_CHUNK *pool = pool_create();
    ASSERT_NE(pool, nullptr);
    void *blocks[17];
    for (int i = 0; i < 17; ++i) blocks[i] = pool_alloc(pool, 24, 8, 0);
    ASSERT_NE(pool->next, nullptr);
    EXPECT_EQ(pool->next->aligned[0], blocks[16]);
    for (int i = 0; i < 17; ++i) {
        uintptr_t a = reinterpret_cast<uintptr_t>(blocks[i]);
        EXPECT_EQ(a % 8, 0u);
    }
    // Starts at 1 so that blocks[0] stays handed out and holds up the first pool_destroy of the
    // pool.
    for (int i = 1; i < 17; ++i) EXPECT_EQ(pool_free(pool, blocks[i]), 1);
    EXPECT_EQ(pool_free(pool, blocks[1]), 0);  // not handed out any more
    EXPECT_EQ(pool_free(pool, nullptr), 0);
    EXPECT_EQ(pool_destroy(pool), 0);
    // Byte 23 is the last of the 24 requested, so the write reaches the far end of the block.
    static_cast<uint8_t *>(blocks[0])[23] = 1;  // still valid
    EXPECT_EQ(pool_free(pool, blocks[0]), 1);
    EXPECT_EQ(pool_destroy(pool), 1);
    EXPECT_EQ(pool_destroy(nullptr), 0);
}

// The last argument of pool_alloc marks a block as temporary. Commit makes the temporary blocks
// permanent, so the second rollback finds nothing to free and all three blocks can still be freed
// by hand.
TEST(Pool, RollbackFreesOnlyTemporaryBlocksAndCommitKeepsThem) {
    MOD_POOL_CHUNK *pool = pool_create();
    void *keep = pool_alloc(pool, 16, 4, 0);
    void *temp = pool_alloc(pool, 16, 4, 1);
    pool_rollback(pool);
    // Has to come before the next allocation: that one may get the same address, and this free
    // would then succeed.
    EXPECT_EQ(pool_free(pool, temp), 0);
    void *reused = pool_alloc(pool, 16, 4, 0);  // takes the freed slot, permanent
    void *temp2 = pool_alloc(pool, 16, 16, 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(temp2) % 16, 0u);
    pool_commit(pool);
    pool_rollback(pool);
    EXPECT_EQ(pool_free(pool, keep), 1);
    EXPECT_EQ(pool_free(pool, reused), 1);
    EXPECT_EQ(pool_free(pool, temp2), 1);
    EXPECT_EQ(pool_destroy(pool), 1);
}

// The effects of a voice lie side by side, at voice x slots + slot, so a larger slot count moves
// every voice but the first. With 1 slot voice 3 is at index 3, with 5 slots at index 15; a plain
// copy of the old block would leave the values in the wrong places.
TEST(Bundles, GrowingKeepsContentsAndZeroesWhatIsNew) {
    mod_init_default();
    ASSERT_EQ(mod_set_output(16, 1, 0, 0, 8, 360), 0);
    ASSERT_EQ(voice_effect_slots.laid, 1u);
    for (uint32_t v = 0; v < 16; ++v) {
        vfx_code[v] = static_cast<uint8_t>(v + 1);
        vfx_param[v] = vfx_value[v] = vfx_target[v] = vfx_rows[v] = 1000 + v;
        vfx_ticks[v] = static_cast<uint16_t>(v);
        voice_note[v] = static_cast<uint8_t>(v + 10);
    }
    // A count is changed by setting wanted; mod_grow_state then lays the arrays out anew, and laid
    // tells the size in use.
    voice_effect_slots.wanted = 5;
    ASSERT_EQ(mod_grow_state(), 0);
    for (uint32_t v = 0; v < 16; ++v) {
        EXPECT_EQ(vfx_code[v * 5], v + 1);
        EXPECT_EQ(vfx_param[v * 5], 1000 + v);
        EXPECT_EQ(vfx_value[v * 5], 1000 + v);
        EXPECT_EQ(vfx_target[v * 5], 1000 + v);
        EXPECT_EQ(vfx_rows[v * 5], 1000 + v);
        EXPECT_EQ(vfx_ticks[v * 5], v);
        for (uint32_t s = 1; s < 5; ++s) EXPECT_EQ(vfx_code[v * 5 + s] | vfx_param[v * 5 + s], 0u);
    }
    voice_count.wanted = 20;
    ASSERT_EQ(mod_grow_state(), 0);
    for (uint32_t v = 0; v < 20; ++v) EXPECT_EQ(voice_note[v], v < 16 ? v + 10 : 0u);
    // A smaller count is carried out too: 8 voices stay, and the last of them keeps its 7 + 10 =
    // 17.
    voice_count.wanted = 8;
    ASSERT_EQ(mod_grow_state(), 0);
    EXPECT_EQ(voice_count.laid, 8u);
    EXPECT_EQ(voice_note[7], 17);
    EXPECT_EQ(channel_count.laid, 0u);
    EXPECT_EQ(bundle_first_pointer(&MOD_CHANNEL_STATE), nullptr);  // no channels, no block
    bundle_clear(&MOD_CHANNEL_STATE);
    mod_release_state();
    EXPECT_EQ(vfx_code, nullptr);
    EXPECT_EQ(mod_deinit(), 1);
}

TEST(Activation, BuildsMemoryTablesChannelCountRoutingAndBitmaps) {
    Player p;
    EXPECT_EQ(mod_activate_song(3), 1);  // empty slot
    EXPECT_EQ(g_mod_song.block, nullptr);
    S3mSong s = basic_song(4);
    s.version = 0x1320;
    s.instruments.push_back(sine_instrument());
    s.patterns.resize(3);
    for (int c = 0; c < 4; ++c) s.patterns[1].rows[c].push_back(note(static_cast<uint8_t>(c), 60));
    // 0xFE is a marker that is skipped and 0xFF ends the list. Both take up a position, so pattern
    // 2 sits at position 3, and the bitmaps, which go by position and not by pattern, are null at
    // 2 and 4.
    s.orders = {0, 1, 0xFE, 2, 0xFF};
    ASSERT_TRUE(p.load(s));
    ASSERT_EQ(mod_activate_song(0), 0);
    EXPECT_EQ(channel_count.laid, 4u);
    EXPECT_EQ(bus_count.laid, 1u);
    EXPECT_EQ(bus_size[0], 360u * 8);
    EXPECT_EQ(hook_count.laid, 1u);
    EXPECT_EQ(accumulator_count.laid, 0u);
    // 0x1320: four slots; D reads slot 0, G slot 1, H and U slot 2, O slot 3; Z (58) none.
    EXPECT_EQ(memory_slot_count.laid, 4u);
    // The index is the letter's place in the alphabet plus 32: D is the 4th letter, so 36, and G
    // the 7th, so 39.
    EXPECT_EQ(g_mod_song.read_slot[36], 0);
    EXPECT_EQ(g_mod_song.read_slot[39], 1);
    EXPECT_EQ(g_mod_song.read_slot[40], 2);
    EXPECT_EQ(g_mod_song.read_slot[53], 2);
    EXPECT_EQ(g_mod_song.read_slot[47], 3);
    // 33 is A; 0xFF stands for a command that reads no slot.
    EXPECT_EQ(g_mod_song.read_slot[33], 0xFF);
    // A write list starts with its length and the slot numbers follow, so G has 2, 0, 1.
    ASSERT_NE(g_mod_song.write_lists[39], nullptr);
    EXPECT_EQ(g_mod_song.write_lists[39][0], 2);  // G writes slots 0 and 1
    EXPECT_EQ(g_mod_song.write_lists[39][1], 0);
    EXPECT_EQ(g_mod_song.write_lists[39][2], 1);
    EXPECT_EQ(g_mod_song.write_lists[40][0], 1);  // H writes slot 2 only
    EXPECT_EQ(g_mod_song.write_lists[40][1], 2);
    EXPECT_EQ(g_mod_song.write_lists[0], nullptr);
    uint8_t **maps = g_mod_song.row_bitmaps;
    EXPECT_NE(maps[0], nullptr);
    EXPECT_NE(maps[1], nullptr);
    EXPECT_EQ(maps[2], nullptr);
    EXPECT_NE(maps[3], nullptr);
    EXPECT_EQ(maps[4], nullptr);
    EXPECT_NE(maps[0], maps[1]);
    EXPECT_NE(maps[1], maps[3]);
    // The destructor of Player calls mod_stop again, so stopping twice has to work.
    mod_stop();
    EXPECT_EQ(g_mod_song.block, nullptr);
    EXPECT_EQ(bus_count.laid, 0u);
}

TEST(Activation, NewerModulesGetFourteenSlotsAndThirtyTwoChannels) {
    Player p;
    S3mSong s = basic_song(1);
    s.version = 0x1400;
    s.instruments.push_back(sine_instrument());
    // Channel 31 is the 32nd, although basic_song(1) enables just one.
    s.patterns[0].rows[0].push_back(note(31, 60));
    ASSERT_TRUE(p.load(s));
    ASSERT_EQ(mod_activate_song(0), 0);
    EXPECT_EQ(channel_count.laid, 32u);
    EXPECT_EQ(memory_slot_count.laid, 14u);
    EXPECT_EQ(g_mod_song.read_slot[37], 1);  // E F G share slot 1
    EXPECT_EQ(g_mod_song.read_slot[39], 1);
    // 57 is Y, the 25th letter, and 13 is the last of the 14 slots.
    EXPECT_EQ(g_mod_song.read_slot[57], 13);
    EXPECT_GE(voice_effect_slots.laid, 4u);  // room so that rendering need not grow the state
    EXPECT_GE(channel_effect_count.laid, 64u);
}

}  // namespace

namespace {

TEST(Activation, FullEffectSlotsGrowForEveryVoiceKeepingTheirEffects) {
    Player p;
    S3mSong s = basic_song(1);
    s.instruments.push_back(sine_instrument());
    s.patterns[0].rows[0].push_back(note(0, 60));
    ASSERT_TRUE(p.load(s));
    p.start();
    uint32_t slots = voice_effect_slots.laid;
    // Adds one effect more than voice 2 has slots, so the last call must grow the arrays. With 4
    // slots, 5 effects go in and 8 slots are laid; voice 2 then starts at index 16, parameters 100
    // to 104 are at 16 to 20, and index 21 is empty.
    for (uint32_t i = 0; i <= slots; ++i) {
        ev_param = 100 + i;
        ev_rows = 3;
        ev_ticks = 0;
        ASSERT_EQ(mod_voice_add_effect(2, 40), 0);
    }
    EXPECT_EQ(voice_effect_slots.laid, slots + 4);
    for (uint32_t i = 0; i <= slots; ++i) EXPECT_EQ(vfx_param[2 * voice_effect_slots.laid + i], 100 + i);
    EXPECT_EQ(vfx_code[2 * voice_effect_slots.laid + slots + 1], 0);
    p.render_bytes(4410);  // plays on with the grown arrays
}

TEST(Activation, AStreamCutInsideAnEventEndsThereWithoutReadingPastIt) {
    Player p;
    S3mSong s = basic_song(1);
    s.instruments.push_back(sine_instrument());
    for (int r = 0; r < 8; ++r) s.patterns[0].rows[r].push_back(with_cmd(note(0, 60 + r), 'H', 0x44));
    ASSERT_TRUE(p.load(s));
    MOD_STREAM &st = p.song->streams[0];
    ASSERT_GT(st.length, 20);
    // Shortened before start(), so activation already sees the cut stream. The rendered sound is
    // not compared: the test passes when both renders come to an end.
    st.length -= 3;  // the last event loses its parameter and more
    p.start();
    p.render_bytes(44100);
    // A stream whose deltas run out in the middle of a row is ended, too.
    st.data[0] = 200;
    mod_set_params(MOD_KEEP32, MOD_KEEP16, MOD_KEEP8, MOD_KEEP8, 0, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16);
    p.render_bytes(44100);
}

}  // namespace
