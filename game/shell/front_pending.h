// The front end's calls that the shell makes, in one place. Where the front end does not provide
// one yet, front_pending.cpp holds a minimal stand-in of the same name and form.
#pragma once

#include <cstdint>

#include "display/picture/zr_flic.h"
#include "game/game.h"
#include "platform/pl_window.h"

struct GAME_STATE {
    int32_t active, ready, fullscreen, lowres, hires;  // display
    int32_t sound_active, music_on, effects_on, music_volume, sound_volume, interpolation;
};
extern GAME_STATE g_state;

void update_overlay(double f);
void countdown_input_delay(double f);
void update_lives_and_escape(double f);
int show_help(int topic);
void Demo_Init();
void reload_texts_for_language();
pl::LResult about_box_proc(pl::Wnd dialog, std::uint32_t msg, pl::WParam wp, pl::LParam lp);

// The picture overlay of the attract mode: its record and state (0 none, 1 showing, 2 leaving).
extern ZR_FLIC g_picture;
extern int32_t g_picture_state;
int picture_step(ZR_FLIC *record, int32_t state);
void picture_end(ZR_FLIC *record);
