// The engine's error registry "Error": every engine module registers its name and its table of
// numbered messages here when it starts and reports a failure by module id and message number. A
// report is a box captioned "Alert" shown through the message sink; it never ends the program.
#pragma once

#include <cstdint>

// Settings record every engine module's init receives and keeps by pointer. The larger settings
// records of the heap, the file layer, the start-up check, input, players and sound begin with the
// same field.
struct ZR_MODULE_CONFIG {
    std::int32_t report_errors;  // non-zero: the module shows its error reports
};

constexpr int ZR_ERROR_MAX_MODULES = 100;
constexpr int ZR_ERROR_NAME_LENGTH = 40;   // characters of a module name kept (a slot holds one more, NUL)
constexpr int ZR_ERROR_TEXT_SIZE = 256;    // detail and location texts
constexpr int ZR_ERROR_REPORT_SIZE = 512;  // a report's formatted text

// Messages of the registry itself.
enum : int {
    ZR_ERROR_MSG_TOO_MANY = 0,
    ZR_ERROR_MSG_NAME_TOO_LONG = 1,
    ZR_ERROR_MSG_COUNT = 2,
};
extern const char *const zr_error_messages[ZR_ERROR_MSG_COUNT];

// The registry: one slot per registered module; a module's id is its slot index.
struct ZR_ERROR_REGISTRY {
    char name[ZR_ERROR_MAX_MODULES][ZR_ERROR_NAME_LENGTH + 1];
    const char *const *messages[ZR_ERROR_MAX_MODULES];  // each module's table, indexed by number
    std::int32_t count;                                 // slots in use
    ZR_MODULE_CONFIG *settings;                         // the registry's own settings
    std::int32_t id;                                    // the registry's own module id
};
extern ZR_ERROR_REGISTRY g_zr_error_registry;

// Shared error state, written by every module before it reports.
extern std::int32_t g_zr_error_module;                // id of the reporting module
extern std::int32_t g_zr_error_code;                  // message number in its table
extern char g_zr_error_detail[ZR_ERROR_TEXT_SIZE];    // printed under the message; emptied by a report
extern char g_zr_error_location[ZR_ERROR_TEXT_SIZE];  // "(File: %s, Line: %d)" of a located heap call
extern std::int32_t g_zr_error_always;                // non-zero: every module reports

// Always 1. With settings->report_errors set, "Warning.txt" is deleted first. Empties every slot
// and the texts, then registers "Error" itself (id 0).
int zr_error_init(ZR_MODULE_CONFIG *settings);
int zr_error_exit();  // always 1; registrations stay until the next init

// New module id, or -1 when all slots are taken. A name longer than 40 characters is kept cut.
int zr_error_register(const char *name, const char *const *messages);

// Shows the report of g_zr_error_module / g_zr_error_code, then empties the detail text. A module
// without a slot (id -1 or out of range) is not shown.
void zr_error_report();

// Writes "(File: %s, Line: %d)" into g_zr_error_location; it stays for every later report.
void zr_error_set_location(const char *file, int line);

// Shows text captioned "Alert" (exclamation icon) whatever the report flags; the sink's result.
int zr_error_alert(const char *text);

// The module pattern in one call: sets the module id and message number, and reports when the
// module's settings ask for reports (or g_zr_error_always is set). settings may be NULL.
void zr_error_raise(const ZR_MODULE_CONFIG *settings, int module_id, int code);

// printf-style write of the detail text, cut to 255 characters.
void zr_error_set_detail(const char *format, ...) __attribute__((format(printf, 1, 2)));
