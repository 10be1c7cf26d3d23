// WAVE streaming: one long WAVE file played from disk through a 1.2-second buffer that a 50 ms
// timer refills a fifth of a second at a time.
#include "sound/module/snd_internal.h"

void snd_wave_stream_shutdown() {}
