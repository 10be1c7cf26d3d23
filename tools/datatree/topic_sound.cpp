#include "tools/datatree/datatree.h"
#include "tools/datatree/sound_effects.h"
#include "tools/datatree/sound_songs.h"

void dt_sound(DataTree &tree) {
    std::vector<writers::WaveSound> effects = dt_sound_effects();
    for (int i = 0; i < DT_EFFECT_COUNT; ++i) {
        // One effect stays loose so that the disk path is used too.
        bool packed = i != SND_JUMP - 1;
        tree.put(DT_EFFECT_NAMES[i], writers::wave_write(effects[i]), packed);
    }
    for (const DtSong &s : dt_sound_songs()) tree.put(s.name, writers::s3m_write(s.song), s.packed);
}
