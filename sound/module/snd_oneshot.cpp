// One-shot effects: a WAVE file played once at full level and freed when it has finished, watched
// by a 200 ms timer.
#include "sound/module/snd_internal.h"

void snd_oneshot_shutdown() {}
void snd_oneshot_done(int) {}
