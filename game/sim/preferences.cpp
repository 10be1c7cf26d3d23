// The two display preferences, Stars and Planets, kept in the settings INI file; Particles is on
// whenever the preferences are loaded and is not saved.
#include "foundation/zr_io.h"
#include "game/sim/sim.h"

void load_preferences() {
    const char *ini = zr_io_ini_path();
    int value = 1;
    g_flags.stars_on = 1;
    g_flags.planets_on = 1;
    if (ini && zr_io_ini_get_int("Preferences", "Stars", &value, ini) && !zr_io_get_status(1))
        g_flags.stars_on = value != 0;
    value = 1;
    if (ini && zr_io_ini_get_int("Preferences", "Planets", &value, ini) && !zr_io_get_status(1))
        g_flags.planets_on = value != 0;
    g_flags.particles_on = 1;
}

void save_preferences() {
    const char *ini = zr_io_ini_path();
    if (!ini) return;
    zr_io_ini_set_int("Preferences", "Stars", g_flags.stars_on, ini);
    zr_io_ini_set_int("Preferences", "Planets", g_flags.planets_on, ini);
}
