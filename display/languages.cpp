// The language list: read from the language file, its current entry chosen by the file's default
// and the saved choice, saved at close and freed at shutdown.
#include <cstdio>
#include <cstring>

#include "display/dsp_core.h"
#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"

namespace {

// Slots 1..99: the keys are formed with two digits.
constexpr int kMaxLanguages = 99;
constexpr int kText = 256;

// A key's integer; false (and *out untouched) when the key is missing.
bool ini_int(const char *section, const char *key, int *out, const char *file) {
    int v = 0;
    zr_io_ini_get_int(section, key, &v, file);
    if (zr_io_get_status(1)) return false;
    *out = v;
    return true;
}

// A heap copy of a key's text, or of `fallback` when the key is missing (NULL fallback: NULL).
char *ini_copy(const char *section, const char *key, const char *file, const char *fallback) {
    char text[kText];
    zr_io_ini_get_string(section, key, text, sizeof text, file);
    const char *value = zr_io_get_status(1) ? fallback : text;
    if (!value) return nullptr;
    std::size_t n = std::strlen(value);
    char *s = static_cast<char *>(zr_mem_malloc(n + 1));
    if (s) std::memcpy(s, value, n + 1);
    return s;
}

void free_entry(ZR_LANG *e) {
    if (!e) return;
    for (char *s : {e->name, e->abbreviation, e->fullscreen_text, e->window_text})
        if (s) zr_mem_free(s);
    zr_mem_free(e);
}

// The current entry, or NULL.
ZR_LANG *current_entry(const ZR_LANG_LIST *list) {
    if (!list || !list->entries || list->current < 0 || list->current >= list->count) return nullptr;
    return list->entries[list->current];
}

}  // namespace

ZR_LANG_LIST *zr_lang_load(const char *file) {
    if (!file || !zr_io_exists(file, 3)) return nullptr;
    int count = 0;
    if (!ini_int("Languages", "NumLanguages", &count, file) &&
        !ini_int("Languages", "NbLanguages", &count, file))
        return nullptr;
    // A count the keys cannot number is treated as no list at all.
    if (count < 1 || count > kMaxLanguages) return nullptr;
    std::size_t bytes = sizeof(ZR_LANG_LIST) + sizeof(ZR_LANG *) * static_cast<std::size_t>(count);
    ZR_LANG_LIST *list = static_cast<ZR_LANG_LIST *>(zr_mem_calloc(1, bytes));
    if (!list) return nullptr;
    list->count = count;
    list->entries = reinterpret_cast<ZR_LANG **>(list + 1);
    int multi = 0;
    ini_int("Languages", "MultiLanguages", &multi, file);
    list->multi_languages = multi;

    int first = -1;
    for (int i = 1; i <= count; i++) {
        char key[32], section[kText];
        int included = 0;
        std::snprintf(key, sizeof key, "Included_%02d", i);
        ini_int("Languages", key, &included, file);
        if (!included) continue;
        std::snprintf(key, sizeof key, "Language_%02d", i);
        zr_io_ini_get_string("Languages", key, section, sizeof section, file);
        if (zr_io_get_status(1)) {
            char text[kText + 64];
            std::snprintf(text, sizeof text, "Sorry, I can't find language %s in %s", key, file);
            zr_dsp_error(text, nullptr, 0);
            continue;
        }
        ZR_LANG *e = static_cast<ZR_LANG *>(zr_mem_calloc(1, sizeof(ZR_LANG)));
        if (!e) continue;
        // A language without a name is shown by its section's name; a missing abbreviation reads "".
        e->name = ini_copy(section, "Name", file, section);
        e->abbreviation = ini_copy(section, "Abbreviation", file, "");
        e->fullscreen_text = ini_copy(section, "Fullscreen", file, nullptr);
        e->window_text = ini_copy(section, "Window", file, nullptr);
        e->number = 0;
        ini_int(section, "Number", &e->number, file);
        e->characters = 1;
        ini_int(section, "Characters", &e->characters, file);
        list->entries[i - 1] = e;
        if (first < 0) first = i - 1;
    }
    // Without an included language there is nothing to be current.
    if (first < 0) {
        zr_mem_free(list);
        return nullptr;
    }
    int def = 0;
    ini_int("Languages", "Default", &def, file);
    list->current = def >= 1 && def <= count && list->entries[def - 1] ? def - 1 : first;

    const char *ini = zr_io_ini_path();
    int saved = 0;
    if (list->multi_languages && ini && ini_int("Application", "Language", &saved, ini))
        zr_lang_select(list, saved);
    return list;
}

int zr_lang_select(ZR_LANG_LIST *list, int number) {
    if (!list || !list->entries) return 0;
    for (int i = 0; i < list->count; i++)
        if (list->entries[i] && list->entries[i]->number == number) {
            list->current = i;
            return 1;
        }
    return 0;
}

void zr_lang_save(ZR_LANG_LIST *list) {
    const ZR_LANG *cur = current_entry(list);
    const char *ini = zr_io_ini_path();
    if (list && list->multi_languages && cur && ini)
        zr_io_ini_set_int("Application", "Language", cur->number, ini);
}

int zr_lang_free(ZR_LANG_LIST *list) {
    if (!list) return 0;
    for (int i = 0; list->entries && i < list->count; i++) free_entry(list->entries[i]);
    std::memset(list, 0, sizeof(ZR_LANG_LIST) + sizeof(ZR_LANG *) * static_cast<std::size_t>(list->count));
    zr_mem_free(list);
    if (g_dsp.app && g_dsp.app->languages == list) g_dsp.app->languages = nullptr;
    return 1;
}

ZR_LANG *zr_lang_current(const ZR_LANG_LIST *list) {
    return current_entry(list);
}
