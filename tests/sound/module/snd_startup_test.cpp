// Start-up, settings and shutdown of the sound module: the rate probe and the frame-aligned blocks,
// each device step failing, music or effects that could not start staying off, the INI keys, the toggles,
// keys and commands, and the window's activation.
#include "tests/sound/module/snd_support.h"

namespace {

using snt::SndTest;

// Each pass offers the probe a shorter list of rates; with 11025 alone, the highest and the lowest
// rate are the same.
TEST_F(SndTest, TheRateProbeKeepsTheHighestAndLowestAcceptedRates) {
    struct Case {
        std::vector<std::uint32_t> rates;
        std::uint32_t rate, lowest;
    } cases[] = {
        {{44100, 22050, 11025}, 44100, 11025}, {{22050, 11025}, 22050, 11025}, {{11025}, 11025, 11025}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        hl::audio_set_rates(c.rates);
        ASSERT_EQ(init(), 1);
        EXPECT_EQ(zr_snd_format()->rate, c.rate);
        EXPECT_EQ(zr_snd_format()->lowest_rate, c.lowest);
        // Sixteen-bit stereo has four bytes a frame. The tenth of a second is taken first and then
        // cut to whole frames: 11025 * 4 / 10 gives 4410, and 4410 / 4 * 4 gives 4408.
        EXPECT_EQ(zr_snd_block_size(), static_cast<int>(c.rate * 4 / 10 / 4 * 4));
        // A music part that failed to start would have put -1 here, so 75 shows that the stream
        // came up at this rate.
        EXPECT_EQ(music_volume, 75);
        // The rates are probed during start-up, so the module has to go down before the next list
        // can take effect.
        zr_snd_deinit();
    }
}

TEST_F(SndTest, BlocksAreWholeFramesInEveryFormat) {
    struct Case {
        std::uint32_t caps;
        std::uint8_t bits, channels;
    } cases[] = {{pl::dscaps::primary_16bit | pl::dscaps::primary_stereo, 16, 2},
                 {pl::dscaps::primary_16bit, 16, 1},
                 {pl::dscaps::primary_stereo, 8, 2},
                 {0, 8, 1}};
    // A tenth of 11025 is not a whole number of samples, so rounding down to frames has something
    // to do.
    hl::audio_set_rates({11025});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caps);
        hl::audio_set_caps(c.caps);
        ASSERT_EQ(init(), 1);
        const ZR_SOUND_FORMAT *f = zr_snd_format();
        EXPECT_EQ(f->bits, c.bits);
        EXPECT_EQ(f->channels, c.channels);
        // Bytes in one frame: 4, 2, 2 and 1 for the four cases.
        int frame = c.channels * c.bits / 8;
        int second = 11025 * frame;
        EXPECT_EQ(zr_snd_block_size() % frame, 0);
        // Together with the next check this leaves one possible size, the largest multiple of the
        // frame that fits a tenth of a second. For 16-bit stereo the limit is 4410, so the block
        // must be over 4406 and divisible by 4, which is 4408.
        EXPECT_LE(zr_snd_block_size(), second / 10);
        EXPECT_GT(zr_snd_block_size(), second / 10 - frame);
        // The stream buffer is counted in blocks, not in seconds: ten blocks of 4408 make 44080
        // bytes, slightly under the 44100 of a full second.
        EXPECT_EQ(g_snd.output_size, static_cast<std::uint32_t>(10 * zr_snd_block_size()));
        zr_snd_deinit();
    }
}

TEST_F(SndTest, EachFailingDeviceStepShowsOneTerminatingBoxAndLeavesTheModuleSilent) {
    // A null fault stands for the case with no injected failure, where the device opens but the
    // list of accepted rates is empty.
    struct Case {
        const char *fault;
        const char *text;
    } cases[] = {{"ds.create_device", "DirectSoundCreate failed"},
                 {"ds.set_cooperative", "SetCooperativeLevel failed"},
                 {"ds.caps", "Get Sound Device description failed"},
                 {"ds.create_buffer", "CreatePrimarySoundBuffer failed"},
                 {nullptr, "No sampling rate accepted"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        hl::clear_boxes();
        // The failed start of the previous pass left both volumes at -1, so the settings are put
        // back before each case.
        music_on = effects_on = 1;
        music_volume = sound_volume = 75;
        if (c.fault)
            hl::fail(c.fault);
        else
            hl::audio_set_rates({});
        EXPECT_EQ(init(), 0);
        ASSERT_EQ(hl::boxes().size(), 1u);
        EXPECT_EQ(hl::boxes()[0].text, c.text);
        EXPECT_EQ(hl::boxes()[0].caption, "Terminating");
        EXPECT_EQ(music_volume, -1);
        EXPECT_EQ(sound_volume, -1);
        EXPECT_FALSE(hl::audio_device_open());
        // The keys must do nothing after a failed start. Both switches keep the user's value of 1,
        // while the volumes alone carry the -1 that says the part is not there.
        zr_snd_window_proc(wnd, pl::msg::keydown, pl::vk::f2, 0);
        zr_snd_window_proc(wnd, pl::msg::keydown, pl::vk::f3, 0);
        EXPECT_EQ(music_on, 1);
        EXPECT_EQ(effects_on, 1);
        EXPECT_EQ(zr_snd_toggle_music(), 0);
        // A new volume must not replace the -1, or the game would take the music as working again.
        zr_snd_set_music_volume(50);
        EXPECT_EQ(music_volume, -1);
        EXPECT_EQ(zr_snd_music_load("SND\\1.S3M"), 0);
        EXPECT_EQ(zr_snd_effect_load("A.WAV"), nullptr);
        // Shutdown after a failed start is allowed and answers 0; after a successful one it
        // answers 1.
        EXPECT_EQ(zr_snd_deinit(), 0);
        // The fault and the empty rate list are both undone here, so the next case fails at its
        // own step and not at this one's.
        hl::clear_faults();
        hl::audio_accept_any_rate();
    }
}

TEST_F(SndTest, AStreamBufferThatCannotBeMadeLeavesMusicOff) {
    hl::fail("ds.create_buffer", 2);  // the first is the primary buffer
    // Start-up still succeeds: losing the stream buffer costs the music only, and the device stays
    // open for effects.
    ASSERT_EQ(init(), 1);
    EXPECT_TRUE(box_with("CreateSoundBuffer failed"));
    EXPECT_EQ(music_volume, -1);
    EXPECT_EQ(sound_volume, 75);
    // The file exists, so the refused load below cannot be put down to a missing file.
    zt::write_file("SONG.S3M", "x");
    EXPECT_EQ(zr_snd_music_load("SONG.S3M"), 0);
    EXPECT_EQ(zr_snd_toggle_music(), 0);
    zr_snd_set_music_volume(40);
    EXPECT_EQ(music_volume, -1);
    EXPECT_EQ(music_on, 1);
    snt::write_bytes("A.WAV", writers::wave_write(snt::dc_wave(22050, 1, 16, 100)));
    ZR_SOUND_EFFECT *e = zr_snd_effect_load("A.WAV");
    ASSERT_NE(e, nullptr);  // effects work on
    zr_snd_effect_free(e);
}

class SndPassThrough : public SndTest {
  protected:
    // The flag has to change before the base SetUp runs, which reads it to decide whether to start
    // the tracked heap. TearDown reads it again and then skips the heap's exit.
    void SetUp() override {
        heap = false;  // every block comes from the C run time, where faults can be injected
        SndTest::SetUp();
    }
};

TEST_F(SndPassThrough, AnOutputBufferOrTableThatCannotBeHadLeavesItsPartOff) {
    hl::fail("crt.malloc", 0);  // the output buffer is the one plain allocation of start-up
    ASSERT_EQ(init(), 1);
    EXPECT_EQ(music_volume, -1);
    EXPECT_EQ(sound_volume, 75);
    EXPECT_EQ(zr_snd_toggle_music(), 0);
    EXPECT_EQ(music_volume, -1);
    // The second half needs a fresh start-up, because the tables are allocated there.
    zr_snd_deinit();
    hl::clear_faults();

    hl::fail("crt.calloc", 0);  // every table
    // The first half ended with the music volume at -1, so both volumes are restored to let the
    // second start-up show its own result.
    music_volume = sound_volume = 75;
    hl::clear_boxes();
    ASSERT_EQ(init(), 1);
    EXPECT_TRUE(box_with("Sound effect buffer allocation error"));
    EXPECT_EQ(boxes_captioned("Sound Effects Disabled"), 1);
    // One failing allocator takes both parts down, yet each part reports once under its own
    // caption and init still returns 1.
    EXPECT_EQ(boxes_captioned("Music Disabled"), 1);
    EXPECT_EQ(music_volume, -1);
    EXPECT_EQ(sound_volume, -1);
    hl::clear_faults();
    // Allocation works again by now, so the null below comes from effects having stayed off since
    // start-up.
    snt::write_bytes("A.WAV", writers::wave_write(snt::dc_wave(22050, 1, 16, 100)));
    EXPECT_EQ(zr_snd_effect_load("A.WAV"), nullptr);
    EXPECT_EQ(zr_snd_toggle_effects(), 0);
    zr_snd_set_sound_volume(20);
    EXPECT_EQ(sound_volume, -1);
}

TEST_F(SndPassThrough, AnEffectTableThatCannotGrowRefusesOnlyTheLoadThatFindsNoRoom) {
    ASSERT_EQ(init(), 1);
    snt::write_bytes("A.WAV", writers::wave_write(snt::dc_wave(22050, 1, 16, 100)));
    std::vector<ZR_SOUND_EFFECT *> fx;
    // Nine loads stop one short of the first capacity of 10, so the next load is the one that
    // fills the table and triggers the growth.
    for (int i = 0; i < 9; ++i) fx.push_back(zr_snd_effect_load("A.WAV"));
    hl::fail("crt.realloc", 0);
    fx.push_back(zr_snd_effect_load("A.WAV"));  // the tenth entry: the growth after it fails
    // The entry was stored before the table tried to grow, so the caller still gets a valid effect
    // although the growth failed and was reported.
    ASSERT_NE(fx.back(), nullptr);
    EXPECT_EQ(boxes_captioned("Sound Effects Disabled"), 1);
    EXPECT_TRUE(box_with("Sound effect buffer reallocation error"));
    EXPECT_EQ(g_snd.effect_capacity, 10);
    // With 10 of 10 entries in use this load cannot be stored; it returns null and leaves the
    // count at 10, so the earlier effects stay usable.
    EXPECT_EQ(zr_snd_effect_load("A.WAV"), nullptr);  // no room, and none to be had
    EXPECT_EQ(g_snd.effect_count, 10);
    hl::clear_faults();
    // Growth is tried again on a later load: once memory can be had, the capacity goes from 10 to
    // 20 and the effect is stored.
    fx.push_back(zr_snd_effect_load("A.WAV"));
    ASSERT_NE(fx.back(), nullptr);
    EXPECT_EQ(g_snd.effect_capacity, 20);
    for (ZR_SOUND_EFFECT *e : fx) EXPECT_EQ(zr_snd_effect_free(e), 1);
    EXPECT_EQ(g_snd.effect_count, 0);
}

TEST_F(SndTest, TheIniKeysAreReadClampedAndWrittenBack) {
    // In the first case 250 is clamped to 100 and 5 becomes 0. In the second the music is off, so
    // the volume reads -2 while the 250 from the file is kept as it was and written back. The
    // third has no Sound section and keeps the preset values.
    struct Case {
        const char *ini;
        int music_on, music_volume, interpolation;
        int saved_music_volume, saved_interpolation;
    } cases[] = {{"[Sound]\nDigitalMusic=1\nMusicVolume=250\nInterpolation=5\n", 1, 100, 0, 100, 0},
                 {"[Sound]\nDigitalMusic=0\nMusicVolume=250\nInterpolation=8\n", 0, -2, 8, 250, 8},
                 {"[Other]\nX=1\n", 1, 75, 4, 75, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        zt::write_file("ZRVANTO.INI", c.ini);
        // SetUp opened the file layer before this INI file was written, so it is closed and opened
        // again on the new contents.
        zr_io_deinit();
        zr_io_init(&snt::g_io);
        // The previous case changed these integers, and the case without a Sound section expects
        // to find exactly these defaults.
        music_on = 1;
        music_volume = 75;
        interpolation = 4;
        ASSERT_EQ(init(), 1);
        EXPECT_EQ(music_on, c.music_on);
        EXPECT_EQ(music_volume, c.music_volume);
        EXPECT_EQ(interpolation, c.interpolation);
        EXPECT_EQ(effects_on, 1);
        EXPECT_EQ(sound_volume, 75);
        zr_snd_deinit();
        // A start value that no case expects, so a key that was not written back cannot pass by
        // chance.
        int v = -99;
        zr_io_ini_get_int("Sound", "MusicVolume", &v, zr_io_ini_path());
        EXPECT_EQ(v, c.saved_music_volume);
        zr_io_ini_get_int("Sound", "Interpolation", &v, zr_io_ini_path());
        EXPECT_EQ(v, c.saved_interpolation);
        zr_io_ini_get_int("Sound", "DigitalMusic", &v, zr_io_ini_path());
        EXPECT_EQ(v, c.music_on);
    }
}

TEST_F(SndTest, TogglesKeysAndCommandsFollowTheSettings) {
    ASSERT_EQ(init(), 1);
    zr_snd_window_proc(wnd, pl::msg::keydown, pl::vk::f2, 0);
    EXPECT_EQ(music_on, 0);
    // A part switched off by the user shows -2, apart from the -1 of a part that could not start.
    // The real volume is remembered, which is why the next toggle brings back 75.
    EXPECT_EQ(music_volume, -2);
    zr_snd_window_proc(wnd, pl::msg::command, ZR_SND_CMD_MUSIC, 0);
    EXPECT_EQ(music_on, 1);
    EXPECT_EQ(music_volume, 75);
    zr_snd_window_proc(wnd, pl::msg::keydown, pl::vk::f3, 0);
    EXPECT_EQ(effects_on, 0);
    EXPECT_EQ(sound_volume, -2);
    zr_snd_set_sound_volume(30);  // switches effects on first
    EXPECT_EQ(effects_on, 1);
    EXPECT_EQ(sound_volume, 30);
    // Music goes off here so that setting a volume has something to switch on.
    zr_snd_toggle_music();
    zr_snd_set_music_volume(120);  // switches music on, clamps
    EXPECT_EQ(music_on, 1);
    EXPECT_EQ(music_volume, 100);
    zr_snd_window_proc(wnd, pl::msg::command, ZR_SND_CMD_QUALITY_HIGH, 0);
    EXPECT_EQ(interpolation, 8);
    // The upper word of a command's parameter carries other data, so the command must be matched
    // on the low 16 bits alone.
    zr_snd_window_proc(wnd, pl::msg::command, 0x10000 | ZR_SND_CMD_QUALITY_LOW, 0);  // low word
    EXPECT_EQ(interpolation, 0);
    zr_snd_set_interpolation(3);
    EXPECT_EQ(interpolation, 0);
    EXPECT_TRUE(hl::boxes().empty());
}

TEST_F(SndTest, ActivationUsesTheLowWordAndStopsAndStartsTheStream) {
    zr_snd_window_proc(wnd, pl::msg::activate, pl::wa::active, 0);  // before start-up: no record yet
    active = 1;
    ASSERT_EQ(init(), 1);
    EXPECT_EQ(active, 1);
    pl::SoundBuffer s = zr_snd_stream_buffer();
    std::uint32_t st = 0;
    // No song is loaded, so the stream is started by hand to give the deactivation something to
    // stop.
    pl::audio().play(s, true);
    // The whole parameter is nonzero although the low word says inactive; testing it uncut would
    // keep the stream playing in a minimised window.
    zr_snd_window_proc(wnd, pl::msg::activate, 0x10000 | pl::wa::inactive, 0);  // minimised, inactive
    EXPECT_EQ(active, 0);
    pl::audio().status(s, &st);
    EXPECT_EQ(st, 0u);
    zr_snd_window_proc(wnd, pl::msg::activate, pl::wa::clickactive, 0);
    // The integer receives the low word itself, 2 for activation by a click, so callers should
    // test it for nonzero and not for 1.
    EXPECT_EQ(active, 2);
    pl::audio().status(s, &st);
    EXPECT_EQ(st & pl::dss::playing, pl::dss::playing);
    zr_snd_deinit();
    zr_snd_window_proc(wnd, pl::msg::activate, 0, 0);  // after shutdown: nothing left to touch
    // This message would have stored 0 if the module still held the settings record.
    EXPECT_EQ(active, 2);
    EXPECT_EQ(hl::audio_buffer_count(), 0);
}

TEST_F(SndTest, ShutdownGivesEveryBlockBack) {
    ASSERT_EQ(init(), 1);
    EXPECT_EQ(zr_snd_deinit(), 1);
    // SetUp took heap_before after the file layer had made its lasting path block, so equality
    // means that start-up and shutdown leave no block of their own.
    EXPECT_EQ(zr_mem_get_allocated(), heap_before);
    EXPECT_TRUE(hl::boxes().empty());
    EXPECT_FALSE(hl::audio_device_open());
}

}  // namespace

namespace {

using snt::SndTest;

// False also when the menu has no such command, so a false result alone does not show that the
// item exists.
bool checked(pl::Menu m, int command) {
    pl::MenuItem it;
    return pl::win().item_info(m, static_cast<std::uint32_t>(command), pl::By::command, &it) && it.checked;
}
// Position 2 has to agree with the sound_menu_position the test puts in the settings record.
bool sound_popup_grayed(pl::Wnd w) {
    pl::MenuItem it;
    pl::win().item_info(pl::win().get_menu(w), 2, pl::By::position, &it);
    return it.grayed;
}

TEST_F(SndTest, TheSoundMenuShowsTheSettingsAndIsGreyedWithoutADevice) {
    pl::Menu bar = pl::win().load_menu("ZRVANTO", 1025);
    ASSERT_NE(bar.v, 0u);
    pl::win().set_menu(wnd, bar);
    // The positions are set before start-up, which already applies the marks and the greying to
    // the window's menu.
    cfg.sound_menu_position = 2;
    cfg.quality_menu_position = 3;
    ASSERT_EQ(init(), 1);
    EXPECT_FALSE(sound_popup_grayed(wnd));
    EXPECT_TRUE(checked(bar, ZR_SND_CMD_MUSIC));
    EXPECT_TRUE(checked(bar, ZR_SND_CMD_EFFECTS));
    // Medium quality is the mark for the fixture's interpolation of 4; low and high go with 0 and
    // 8.
    EXPECT_TRUE(checked(bar, ZR_SND_CMD_QUALITY_MEDIUM));
    EXPECT_FALSE(checked(bar, ZR_SND_CMD_QUALITY_LOW));
    zr_snd_window_proc(wnd, pl::msg::keydown, pl::vk::f2, 0);
    EXPECT_FALSE(checked(bar, ZR_SND_CMD_MUSIC));
    zr_snd_window_proc(wnd, pl::msg::command, ZR_SND_CMD_QUALITY_HIGH, 0);
    EXPECT_TRUE(checked(bar, ZR_SND_CMD_QUALITY_HIGH));
    EXPECT_FALSE(checked(bar, ZR_SND_CMD_QUALITY_MEDIUM));
    // A rebuilt menu (a new language) is taken again and shows the same marks.
    pl::Menu again = pl::win().load_menu("ZRVANTO", 2050);
    // The new menu is attached before the old one is destroyed, and the module is told last, when
    // the window already has the menu it must mark.
    pl::win().set_menu(wnd, again);
    pl::win().destroy_menu(bar);
    zr_snd_menu_rebuilt();
    EXPECT_FALSE(checked(again, ZR_SND_CMD_MUSIC));
    EXPECT_TRUE(checked(again, ZR_SND_CMD_EFFECTS));
    EXPECT_TRUE(checked(again, ZR_SND_CMD_QUALITY_HIGH));
    zr_snd_deinit();

    // The window still has the second menu, so the greying is seen on a popup that was usable a
    // moment ago.
    hl::fail("ds.create_device");
    ASSERT_EQ(init(), 0);
    EXPECT_TRUE(sound_popup_grayed(wnd));
}

}  // namespace
