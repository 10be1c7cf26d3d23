// Start-up check of the platform family and of the display and input interface version.
#include "foundation/zr_dx.h"
#include "foundation/zr_sink.h"
#include "platform/pl.h"

// Grades the machine as a version number and a platform family, and refuses to go on when they
// fall short. zr_dx_check drives it: zr_dx_get_version passes the real system identity and prober
// to zr_dx_decide, which takes both as arguments and so works with any probe function. The outcome
// is stored in the caller's settings even when the refusal box is shown.
const char *const ZR_DX_REFUSAL =
    "Sorry, but this program requires Direct/X 5.0 or newer to be installed on a Windows 9x or "
    "Windows 2000 system. Click Ok to exit.";

namespace {

enum : int { kPlatformWin9x = 1, kPlatformNt = 2 };  // the identity's family values

// The input library and its create entry; true when both are there.
bool probe_input(bool (*probe)(const char *)) {
    if (!probe("dinput.load")) {
        pl::debug_output("Couldn't LoadLibrary DInput\r\n");
        return false;
    }
    if (!probe("dinput.create")) {
        pl::debug_output("Couldn't GetProcAddress DInputCreate\r\n");
        return false;
    }
    return true;
}

}  // namespace

void zr_dx_decide(const pl::OsVersion &os, bool (*probe)(const char *), int *version, int *platform) {
    if (!os.ok) {
        *version = 0;
        *platform = ZR_DX_PLATFORM_UNKNOWN;
        return;
    }
    if (os.platform == kPlatformNt) {
        // Version is not written on this branch, so the caller's value stays; the unknown platform
        // is enough to make zr_dx_check refuse.
        if (os.major < 4) {
            *platform = ZR_DX_PLATFORM_UNKNOWN;
        } else if (os.major == 4) {
            *platform = ZR_DX_PLATFORM_NT4;
            *version = 0x200;
            if (probe_input(probe)) *version = 0x300;
        } else {
            *platform = ZR_DX_PLATFORM_NT5;
            *version = 0x701;
        }
        return;
    }
    *platform = ZR_DX_PLATFORM_9X;
    // Just the low 16 bits count: a build of 0x040A07CE gives 0x07CE, which is 1998, above 1353,
    // and settles 0x501 without any probing.
    if ((os.build & 0xFFFF) > 1353) {
        *version = 0x501;
        return;
    }
    if (!probe("ddraw.load")) {
        *version = 0;
        *platform = ZR_DX_PLATFORM_UNKNOWN;
        return;
    }
    if (!probe("ddraw.create")) {
        *version = 0;
        *platform = ZR_DX_PLATFORM_UNKNOWN;
        pl::debug_output("Couldn't create DDraw\r\n");
        return;
    }
    *version = 0x100;
    // From here version climbs as probes succeed, so this return keeps the last level reached,
    // 0x100.
    if (!probe("ddraw.interface2")) {
        pl::debug_output("Couldn't QI DDraw2\r\n");
        return;
    }
    *version = 0x200;
    if (!probe_input(probe)) return;
    *version = 0x300;
    // A failure here or at the surface below drops version to 0 instead of keeping 0x300, while
    // the platform stays 9X.
    if (!probe("ddraw.cooperative_level")) {
        *version = 0;
        pl::debug_output("Couldn't Set coop level\r\n");
        return;
    }
    if (!probe("ddraw.primary_surface")) {
        *version = 0;
        pl::debug_output("Couldn't CreateSurface\r\n");
        return;
    }
    if (probe("ddraw.interface3")) *version = 0x500;
}

void zr_dx_get_version(int *version, int *platform) {
    zr_dx_decide(pl::os_version(), pl::dx_probe, version, platform);
}

int zr_dx_check(ZR_DX_CONFIG *settings) {
    int version = settings->directx_version;
    int platform = settings->platform;
    zr_dx_get_version(&version, &platform);
    settings->directx_version = version;
    settings->platform = platform;
    if (version >= 0x500 && (platform == ZR_DX_PLATFORM_9X || platform == ZR_DX_PLATFORM_NT5)) return 1;
    zr_dsp_error(ZR_DX_REFUSAL, nullptr, 0);
    return 0;
}

void zr_dx_exit() {}
