// The game's music: nine S3M modules composed in code on the synthesised instruments, one per
// level colour ("SND\\1.s3m" .. "SND\\7.s3m"), the attract-mode theme and the name-entry tune.
#pragma once

#include <string>
#include <vector>

#include "tools/writers/s3m.h"

struct DtSong {
    std::string name;  // as the game asks for it
    writers::S3mSong song;
    int loop_order;  // the order entry the song returns to after its last pattern
    bool packed;     // also stored in RESOURCE.DAT
};

std::vector<DtSong> dt_sound_songs();
