// Modal dialogs built from the program's resources, alike for every back end; the back end only
// shows them (WindowService::show_dialog).
#include <string>
#include <vector>

#include "platform/handle_table.h"
#include "platform/pl_resources.h"
#include "platform/pl_window.h"

namespace pl {

namespace {

// Runs a modal dialog from its resource definition to a result, while the dialog procedure works
// on it through a handle. run_dialog adds a record to one shared table, lets the procedure prepare
// it, shows it, passes on the button and then retires the record. The other methods look the
// record up by handle and fail, or give a default Rect, once it is retired.
struct DialogRec {
    std::uint32_t gen = 0;
    bool alive = false;
    const res::DialogDef *def = nullptr;
    std::string caption;
    std::vector<std::string> texts;  // one per control, layout order
    Rect rect;
    bool ended = false;
    int result = 0;
};

std::vector<DialogRec> &dialogs() {
    static std::vector<DialogRec> t;
    return t;
}

DialogRec *find(Wnd d) {
    return handle_find(dialogs(), d.v);
}

}  // namespace

int WindowService::run_dialog(const char *resource, Wnd owner, DlgProc proc) {
    const res::DialogDef *def = res::find_dialog(resource);
    if (!def) return -1;
    Wnd dlg{handle_add(dialogs())};
    DialogRec *r = find(dlg);
    if (!r) return -1;
    r->def = def;
    r->caption = def->caption ? def->caption : "";
    for (std::size_t i = 0; i < def->count; i++)
        r->texts.push_back(def->controls[i].text ? def->controls[i].text : "");
    r->rect = Rect{def->x, def->y, def->x + def->w, def->y + def->h};

    send_message(owner, msg::ncactivate, 0, 0);
    send_message(owner, msg::activate, 0, 0);
    send_message(owner, msg::killfocus, 0, 0);
    // The procedure can set texts, caption and position here, before the view is built from them.
    // If it already ends the dialog, nothing is shown and its result is returned.
    if (proc) proc(dlg, msg::initdialog, 0, 0);
    // A dialog opened from within the procedure can grow the table and move its records, so r is
    // looked up again after the calls that may run other code.
    r = find(dlg);
    if (r && !r->ended) {
        DialogView view{owner, r->caption, {}, r->texts, r->rect};
        for (std::size_t i = 0; i < def->count; i++) view.ids.push_back(def->controls[i].id);
        int button = show_dialog(view);
        if (proc) proc(dlg, msg::command, static_cast<WParam>(button), 0);
        r = find(dlg);
        // A result set by end_dialog during the command message wins; otherwise the button itself
        // becomes the result.
        if (r && !r->ended) {
            r->ended = true;
            r->result = button;
        }
    }
    int result = r ? r->result : 0;
    if (r) r->alive = false;
    send_message(owner, msg::ncactivate, 1, 0);
    send_message(owner, msg::activate, 1, 0);
    send_message(owner, msg::setfocus, 0, 0);
    return result;
}

bool WindowService::set_item_text(Wnd dialog, int id, const char *text) {
    DialogRec *r = find(dialog);
    if (!r) return false;
    // texts runs parallel to def->controls, so one index serves both; if an id occurs twice, the
    // first control gets the text.
    for (std::size_t i = 0; i < r->def->count; i++)
        if (r->def->controls[i].id == id) {
            r->texts[i] = text ? text : "";
            return true;
        }
    return false;
}

bool WindowService::set_dialog_caption(Wnd dialog, const char *text) {
    DialogRec *r = find(dialog);
    if (!r) return false;
    r->caption = text ? text : "";
    return true;
}

Rect WindowService::dialog_rect(Wnd dialog) {
    DialogRec *r = find(dialog);
    return r ? r->rect : Rect{};
}

bool WindowService::move_dialog(Wnd dialog, std::int32_t x, std::int32_t y) {
    DialogRec *r = find(dialog);
    if (!r) return false;
    r->rect = Rect{x, y, x + width(r->rect), y + height(r->rect)};
    return true;
}

bool WindowService::end_dialog(Wnd dialog, int result) {
    DialogRec *r = find(dialog);
    // The first call settles the result; a later one returns false and changes nothing.
    if (!r || r->ended) return false;
    r->ended = true;
    r->result = result;
    return true;
}

}  // namespace pl
