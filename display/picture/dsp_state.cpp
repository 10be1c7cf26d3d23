// The display's one state record, what is known of its pixel format, and its reset, which keeps
// the buffer of the scaling line.
#include "display/picture/zr_dsp_state.h"

// Constant-initialised from the member defaults: a display that is not open yet.
ZR_DSP_STATE g_zr_dsp_state;

bool zr_dsp_format_known() {
    const ZR_DSP_PIXEL_FORMAT &f = g_zr_dsp_state.format;
    return f.red_bits || f.green_bits || f.blue_bits;
}

bool zr_dsp_format_is_555() {
    const ZR_DSP_PIXEL_FORMAT &f = g_zr_dsp_state.format;
    return f.red_bits == 5 && f.green_bits == 5 && f.blue_bits == 5 && f.red_shift == 7 &&
           f.green_shift == 2 && f.blue_shift == -3;
}

void zr_dsp_state_reset() {
    uint8_t *line = g_zr_dsp_state.scale_line;
    int32_t capacity = g_zr_dsp_state.scale_line_capacity;
    g_zr_dsp_state = ZR_DSP_STATE{};
    g_zr_dsp_state.scale_line = line;
    g_zr_dsp_state.scale_line_capacity = capacity;
}
