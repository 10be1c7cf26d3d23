#include "display/zr_dsp_state.h"

// Constant-initialised from the member defaults: a display that is not open yet.
ZR_DSP_STATE g_zr_dsp_state;

void zr_dsp_state_reset() {
    uint8_t *line = g_zr_dsp_state.scale_line;
    int32_t capacity = g_zr_dsp_state.scale_line_capacity;
    g_zr_dsp_state = ZR_DSP_STATE{};
    g_zr_dsp_state.scale_line = line;
    g_zr_dsp_state.scale_line_capacity = capacity;
}
