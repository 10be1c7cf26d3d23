// The registry of modules and their message tables, and the report box.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/zr_error.h"
#include "foundation/zr_sink.h"
#include "platform/pl.h"

// Keeps a table of module names and message arrays, and turns a module id plus a code into an
// alert box. A module registers and gets its slot index as id; zr_error_raise stores id and code
// in globals, and zr_error_report reads them back together with the detail and location texts.
// Those texts therefore have to be set before the raise. zr_error_init has to run before other
// modules register, because it empties the table.
const char *const zr_error_messages[ZR_ERROR_MSG_COUNT] = {
    "Warning!  Too many modules in zr_error",
    "Warning!  Module name over 40 characters.  Tisk Tisk.",
};

ZR_ERROR_REGISTRY g_zr_error_registry;
std::int32_t g_zr_error_module;
std::int32_t g_zr_error_code;
char g_zr_error_detail[ZR_ERROR_TEXT_SIZE];
char g_zr_error_location[ZR_ERROR_TEXT_SIZE];
std::int32_t g_zr_error_always;

static const char k_alert_caption[] = "Alert";

int zr_error_init(ZR_MODULE_CONFIG *settings) {
    ZR_ERROR_REGISTRY &reg = g_zr_error_registry;
    // The message sink appends to this log, so it is removed here to start a reporting run with an
    // empty one.
    if (settings && settings->report_errors) pl::remove("Warning.txt");
    reg.settings = settings;
    g_zr_error_detail[0] = '\0';
    g_zr_error_location[0] = '\0';
    for (int i = 0; i < ZR_ERROR_MAX_MODULES; ++i) {
        std::memset(reg.name[i], 0, sizeof reg.name[i]);
        reg.messages[i] = nullptr;
    }
    reg.count = 0;
    // Until the registry has its own slot, -1 makes zr_error_report drop anything raised. With
    // count just reset, the registration below takes slot 0.
    reg.id = -1;
    reg.id = zr_error_register("Error", zr_error_messages);
    return 1;
}

int zr_error_exit() {
    return 1;
}

int zr_error_register(const char *name, const char *const *messages) {
    ZR_ERROR_REGISTRY &reg = g_zr_error_registry;
    if (reg.count >= ZR_ERROR_MAX_MODULES) {
        zr_error_raise(reg.settings, reg.id, ZR_ERROR_MSG_TOO_MANY);
        return -1;
    }
    if (!name) name = "";
    std::size_t length = std::strlen(name);
    if (length > ZR_ERROR_NAME_LENGTH) {
        zr_error_raise(reg.settings, reg.id, ZR_ERROR_MSG_NAME_TOO_LONG);
        // A long name is cut and still registered; the terminator below needs one byte beyond
        // ZR_ERROR_NAME_LENGTH in the slot.
        length = ZR_ERROR_NAME_LENGTH;
    }
    const int id = reg.count;
    std::memcpy(reg.name[id], name, length);
    reg.name[id][length] = '\0';
    // The pointer is kept and the table is not copied, so it must outlive the registry's use of
    // it.
    reg.messages[id] = messages;
    reg.count = id + 1;
    return id;
}

void zr_error_report() {
    const ZR_ERROR_REGISTRY &reg = g_zr_error_registry;
    const int module = g_zr_error_module;
    const int code = g_zr_error_code;
    // A module without a slot (its registration failed) and a negative number have nothing to
    // show; looking them up would read outside the tables.
    if (module < 0 || module >= reg.count || code < 0 || !reg.messages[module]) {
        g_zr_error_detail[0] = '\0';
        return;
    }
    // The code must be an index inside the module's own table, whose length is not recorded here.
    const char *message = reg.messages[module][code];
    if (!message) message = "";
    // The text is cut to fit its buffer.
    char text[ZR_ERROR_REPORT_SIZE];
    int length;
    if (g_zr_error_location[0])
        length = std::snprintf(text, sizeof text, "In module %s \n\n %s\n\n%s\n\n%s", reg.name[module],
                               message, g_zr_error_detail, g_zr_error_location);
    else
        length = std::snprintf(text, sizeof text, "In module %s \n\n %s\n\n%s", reg.name[module], message,
                               g_zr_error_detail);
    if (length < 0) text[0] = '\0';
    zr_dsp_error(text, k_alert_caption, ZR_MB_OK | ZR_MB_ICONEXCLAMATION);
    // The detail serves one report, while the location stays until it is set again or
    // zr_error_init clears it.
    g_zr_error_detail[0] = '\0';
}

void zr_error_set_location(const char *file, int line) {
    std::snprintf(g_zr_error_location, sizeof g_zr_error_location, "(File: %s, Line: %d)", file ? file : "",
                  line);
}

int zr_error_alert(const char *text) {
    return zr_dsp_error(text, k_alert_caption, ZR_MB_OK | ZR_MB_ICONEXCLAMATION);
}

void zr_error_raise(const ZR_MODULE_CONFIG *settings, int module_id, int code) {
    g_zr_error_module = module_id;
    g_zr_error_code = code;
    // Id and code are recorded above even when nothing is shown.
    if ((settings && settings->report_errors) || g_zr_error_always) zr_error_report();
}

void zr_error_set_detail(const char *format, ...) {
    // Formatted aside first: the arguments may point into the detail text itself.
    char text[ZR_ERROR_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::memcpy(g_zr_error_detail, text, sizeof text);
}
