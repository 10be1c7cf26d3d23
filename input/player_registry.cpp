// The player registry: registrations with their default bindings, set-up of configurations, and
// the per-frame computation of every registered player's control bytes.
#include <cstring>

#include "foundation/zr_error.h"
#include "foundation/zr_mem.h"
#include "input/zr_input.h"
#include "input/zr_play.h"
#include "platform/pl_input.h"

// Keeps a list of registered players and works out their control bytes from the input module's
// state arrays. Each node stores, per control and configuration, one pointer into the arrays for
// keyboard, mouse and joystick. zr_play_register fills in defaults, zr_play_setup replaces chosen
// pointers, and zr_play_update reads through them. zr_play_init must come before registration, and
// the arrays need a fresh zr_input_poll before each update.
const char *const zr_play_messages[ZR_PLAY_MSG_COUNT] = {
    "Passed a NULL player",
    "Tried to remove a player never registered",
    "Trying to assign control that doesn't exist",
    " ",
    "Trying to assign a configuration out of limit in zr_play_setup",
};

namespace {

struct Registry {
    ZR_PLAYER_CONFIG *settings = nullptr;
    int id = -1;
    ZR_LIST *nodes = nullptr;
    bool first = true;  // the next registration gets the first player's bindings
};
Registry g_reg;

namespace dik = pl::dik;

// Default bindings by control: the first player's keys, mouse and joystick codes, and the keys of
// every later player (whose mouse and joystick bindings are code 0).
constexpr int k_first_keys[ZR_PLAY_CONTROLS] = {dik::up, dik::down, dik::left,  dik::right,
                                                dik::i,  dik::o,    dik::space, dik::return_};
constexpr int k_later_keys[ZR_PLAY_CONTROLS] = {dik::w, dik::s, dik::a,      dik::d,
                                                dik::r, dik::f, dik::lshift, dik::lcontrol};

// Without settings the report flag is passed as 0.
void raise(int code) {
    ZR_MODULE_CONFIG flags{g_reg.settings ? g_reg.settings->report_errors : 0};
    zr_error_raise(&flags, g_reg.id, code);
}

// The code's state byte and device, without a report; NULL for no control.
uint8_t *state_of(int code, int *device) {
    // Keyboard codes are array indexes themselves; mouse and joystick codes are offsets from a
    // base, so ZR_CODE_MOUSE + 3 is byte 3 of the mouse array.
    if (code >= 0 && code < ZR_INPUT_KEYBOARD_BYTES) {
        *device = ZR_CODE_KEYBOARD;
        return g_zr_input_keyboard + code;
    }
    if (code >= ZR_CODE_MOUSE && code < ZR_CODE_MOUSE + ZR_INPUT_DEVICE_BYTES) {
        *device = ZR_CODE_MOUSE;
        return g_zr_input_mouse + (code - ZR_CODE_MOUSE);
    }
    if (code >= ZR_CODE_JOYSTICK && code < ZR_CODE_JOYSTICK + ZR_INPUT_DEVICE_BYTES) {
        *device = ZR_CODE_JOYSTICK;
        return g_zr_input_joystick + (code - ZR_CODE_JOYSTICK);
    }
    // device is not written in this case, which is why the callers set it to 0 first.
    return nullptr;
}

// Every node of a player, in registration order.
template <class F>
int each_node(ZR_PLAYER *player, F f) {
    int found = 0;
    // Uses the list's own cursor, so f must not rewind or advance the same list.
    for (zr_list_rewind(g_reg.nodes); zr_list_has_more(g_reg.nodes);) {
        ZR_PLAYER_NODE *n = static_cast<ZR_PLAYER_NODE *>(zr_list_next(g_reg.nodes));
        if (n && n->player == player) {
            found++;
            f(n);
        }
    }
    return found;
}

}  // namespace

int zr_play_init(ZR_PLAYER_CONFIG *settings) {
    // Returns before zr_play_deinit, so a NULL argument leaves an existing registry intact.
    if (!settings) return 0;
    zr_play_deinit();
    g_reg.settings = settings;
    g_reg.id = zr_error_register("Player", zr_play_messages);
    zr_list_create(&g_reg.nodes);
    g_reg.first = true;
    return 1;
}

// Frees the nodes only; the player records belong to the callers.
void zr_play_deinit() {
    if (!g_reg.nodes) return;
    while (void *n = zr_list_pop_front(g_reg.nodes)) zr_mem_free(n);
    zr_list_destroy(g_reg.nodes);
    g_reg.nodes = nullptr;
}

int zr_play_register(ZR_PLAYER *player) {
    if (!player) {
        raise(ZR_PLAY_MSG_NULL_PLAYER);
        return 0;
    }
    // Cleared before the registry is checked, so the control bytes are 0 even if the registration
    // fails.
    std::memset(player, 0, sizeof *player);
    if (!g_reg.nodes) return 0;
    ZR_PLAYER_NODE *n = static_cast<ZR_PLAYER_NODE *>(zr_mem_calloc(1, sizeof(ZR_PLAYER_NODE)));
    if (!n) return 0;
    n->player = player;
    // Until the append succeeds the node belongs to this function and has to be freed here.
    if (!zr_list_append(g_reg.nodes, n)) {
        zr_mem_free(n);
        return 0;
    }
    // Only the first configuration is active, though all get default bindings below. A later
    // zr_play_setup can therefore leave controls unchanged and still have valid pointers.
    n->in_use[0] = 1;
    for (int c = 0; c < ZR_PLAY_CONTROLS; c++) {
        ZR_CONTROL_SLOT &s = n->controls[c];
        for (int k = 0; k < ZR_PLAY_CONFIGURATIONS; k++) {
            if (g_reg.first) {
                s.keyboard[k] = g_zr_input_keyboard + k_first_keys[c];
                // The control number doubles as the byte index in the mouse and joystick arrays,
                // so both must keep the same order.
                s.mouse[k] = g_zr_input_mouse + c;
                s.joystick[k] = g_zr_input_joystick + c;
            } else {
                s.keyboard[k] = g_zr_input_keyboard + k_later_keys[c];
                s.mouse[k] = s.joystick[k] = g_zr_input_keyboard;  // code 0, which no key sets
            }
        }
    }
    // Reached only on success: a failed registration leaves the first player's bindings for the
    // next one. Removing a player does not bring them back; zr_play_init does.
    g_reg.first = false;
    return 1;
}

int zr_play_remove(ZR_PLAYER *player) {
    if (!player) {
        raise(ZR_PLAY_MSG_NULL_PLAYER);
        return 0;
    }
    int removed = 0;
    for (zr_list_rewind(g_reg.nodes); zr_list_has_more(g_reg.nodes);) {
        ZR_PLAYER_NODE *n = static_cast<ZR_PLAYER_NODE *>(zr_list_next(g_reg.nodes));
        if (n && n->player == player) {
            zr_list_remove(g_reg.nodes, n);
            zr_mem_free(n);
            removed++;
            // The cursor stood at the removed node, so the walk starts over. It goes on to the end
            // because a player registered twice has two nodes.
            zr_list_rewind(g_reg.nodes);
        }
    }
    if (!removed) {
        raise(ZR_PLAY_MSG_NOT_REGISTERED);
        return 0;
    }
    return 1;
}

int zr_play_setup(ZR_PLAYER *player, int configuration, int up, int down, int left, int right, int control5,
                  int control6, int fire, int action8) {
    if (configuration < 1 || configuration > ZR_PLAY_CONFIGURATIONS) {
        raise(ZR_PLAY_MSG_CONFIGURATION);
        return 0;
    }
    if (!player) {
        raise(ZR_PLAY_MSG_NULL_PLAYER);
        return 0;
    }
    const int codes[ZR_PLAY_CONTROLS] = {up, down, left, right, control5, control6, fire, action8};
    // Configurations are numbered from 1 for callers and from 0 in the arrays.
    int k = configuration - 1;
    int found = each_node(player, [&](ZR_PLAYER_NODE *n) {
        n->in_use[k] = 1;
        for (int c = 0; c < ZR_PLAY_CONTROLS; c++) {
            if (codes[c] == ZR_CODE_UNCHANGED) continue;
            int device = 0;
            uint8_t *state = state_of(codes[c], &device);
            if (!state) {
                // A bad code is reported and skipped; the other controls are still assigned and
                // the result is still 1.
                raise(ZR_PLAY_MSG_NO_CONTROL);
                continue;
            }
            // Only the binding of the code's own device is replaced: a mouse code for fire leaves
            // its keyboard and joystick bindings working.
            ZR_CONTROL_SLOT &s = n->controls[c];
            (device == ZR_CODE_KEYBOARD ? s.keyboard
             : device == ZR_CODE_MOUSE  ? s.mouse
                                        : s.joystick)[k] = state;
        }
    });
    if (!found) {
        raise(ZR_PLAY_MSG_NOT_REGISTERED);
        return 0;
    }
    return 1;
}

void zr_play_update() {
    if (!g_reg.nodes) return;
    // Follows the links directly, leaving the list's cursor alone.
    for (ZR_LIST_NODE *node = g_reg.nodes->head; node; node = node->next) {
        ZR_PLAYER_NODE *n = static_cast<ZR_PLAYER_NODE *>(node->data);
        if (!n || !n->player) continue;
        for (int c = 0; c < ZR_PLAY_CONTROLS; c++) {
            const ZR_CONTROL_SLOT &s = n->controls[c];
            uint8_t v = 0;
            // The first active configuration with a nonzero result wins. Its three bytes are
            // combined bit by bit, so 0x80 from a key and 0x20 from the stick give 0xA0: test the
            // result for nonzero rather than as a strength.
            for (int k = 0; k < ZR_PLAY_CONFIGURATIONS && !v; k++)
                if (n->in_use[k]) v = *s.keyboard[k] | *s.mouse[k] | *s.joystick[k];
            n->player->control[c] = v;
        }
    }
}

// The result points into the live array, so its value changes with later polls. An unknown code is
// reported and gives NULL.
uint8_t *zr_play_code_to_state(int code) {
    int device = 0;
    uint8_t *s = state_of(code, &device);
    if (!s) raise(ZR_PLAY_MSG_NO_CONTROL);
    return s;
}

int zr_play_code_device(int code) {
    int device = 0;
    if (!state_of(code, &device)) {
        raise(ZR_PLAY_MSG_NO_CONTROL);
        return 0;
    }
    return device;
}
