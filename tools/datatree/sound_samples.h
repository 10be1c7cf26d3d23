// The instruments of the game's music, synthesised: drums, a bass, leads, an arpeggio voice, a
// chorused pad, a bell (stored in 16 bits) and a sweep tone for risers. Tonal samples are loops of
// whole cycles, so a loop point never clicks; note C-4 plays middle C.
#pragma once

#include <vector>

#include "tools/writers/s3m.h"

// Instrument numbers as patterns give them (1-based).
enum DtSongInstrument {
    DT_INS_KICK = 1,
    DT_INS_SNARE,
    DT_INS_HAT,
    DT_INS_OPEN_HAT,
    DT_INS_BASS,
    DT_INS_LEAD,
    DT_INS_ARP,
    DT_INS_PAD,
    DT_INS_BELL,
    DT_INS_SWEEP,
    DT_INS_COUNT = DT_INS_SWEEP
};

// The instrument set of one song; `colour` (0..3) varies the timbre of the bass and the leads from
// song to song.
std::vector<writers::S3mInstrument> dt_song_instruments(int colour);
