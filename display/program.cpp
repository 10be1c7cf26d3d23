// The game's display values in one place, for the game and every program that opens the display
// as the game does (the demonstration, the tests, the benchmarks).
#include "display/zr_dsp.h"

void zr_dsp_program_fill(ZR_DSP_PROGRAM *program, ZR_DSP_APP *app, ZR_DSP_PARAMS *params) {
    *program = ZR_DSP_PROGRAM{};
    const ZR_WINDOW_SIZE sizes[] = {
        {320, 200, ZR_SIZE_LOWRES}, {640, 480, ZR_SIZE_HIGHRES}, {800, 600, 0}, {1024, 768, 0}, {0, 0, 0}};
    static_assert(sizeof sizes == sizeof program->window_sizes);
    for (int i = 0; i < 5; i++) program->window_sizes[i] = sizes[i];

    *app = ZR_DSP_APP{};
    app->class_name = "ZRVANTO";
    app->title = "Zrvanto";
    app->menu_name = app->resource_name = app->icon_name = "ZRVANTO";
    app->window_sizes = program->window_sizes;
    app->x = app->y = -1;
    app->design_width = app->min_width = ZR_DSP_DESIGN_WIDTH;
    app->design_height = app->min_height = ZR_DSP_DESIGN_HEIGHT;
    app->display_menu_pos = 1;
    app->resolution_menu_pos = 7;
    app->all_modes_first_pos = 2;
    app->out_active = &program->active;
    app->out_ready = &program->ready;
    app->out_fullscreen = &program->fullscreen;
    app->out_lowres = &program->lowres;
    app->out_hires = &program->hires;
    app->show_command = pl::sw::show;

    *params = ZR_DSP_PARAMS{};
    params->mode_info = &program->mode;
    params->screen = &program->screen;
    params->depth = 8;
}
