// Start-up check: which platform family runs the program and which display and input interface
// version is present. The program refuses to start below version 5.0 or on an unsupported platform.
#pragma once

#include <cstdint>

#include "platform/pl.h"

struct ZR_DX_CONFIG {
    std::int32_t report_errors;    // not read by this module
    std::int32_t directx_version;  // written: 0, 0x100, 0x200, 0x300, 0x500, 0x501 or 0x701
    std::int32_t platform;         // written: ZR_DX_PLATFORM_*
};

enum : std::int32_t {
    ZR_DX_PLATFORM_UNKNOWN = 0,
    ZR_DX_PLATFORM_9X = 1,
    ZR_DX_PLATFORM_NT4 = 2,
    ZR_DX_PLATFORM_NT5 = 3,
};

// Fills the record's version and platform; 1 when the program may go on, else shows the refusal
// box and returns 0.
int zr_dx_check(ZR_DX_CONFIG *settings);

// Shutdown counterpart; nothing to release.
void zr_dx_exit();

// Finds the platform and the interface version.
void zr_dx_get_version(int *version, int *platform);

// The decision itself, for a given platform identity and probe (zr_dx_get_version passes the
// platform layer's). version and platform are written as zr_dx_get_version writes them.
void zr_dx_decide(const pl::OsVersion &os, bool (*probe)(const char *step), int *version, int *platform);

// The refusal text.
extern const char *const ZR_DX_REFUSAL;
