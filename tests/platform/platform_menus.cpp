// The menu model and the compiled-in resources: the six menus of the main window, the strings,
// generation-checked menu handles, and the resource compiler's refusal of a bad source.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cp1252.h"
#include "platform/headless/hl.h"
#include "platform/headless/hl_display.h"
#include "platform/pl_resources.h"
#include "platform/pl_window.h"

namespace {

// The main window's menu as the program's users read it: one row per line of the resource, the
// texts of languages 1025, 2050, 3075, 4100, 5125 and 6150 in UTF-8. 'P' opens a popup, 'E'
// closes one, 'S' is a separator, otherwise the row is an item with that id.
struct Row {
    const char *kind;  // "P", "E", "S" or the id
    // Indexed by language in the order listed above. Rows of kind E and S leave all six pointers
    // null, so their text must not be read.
    std::array<const char *, 6> text;
};
// The rows walk the menu tree depth first, so each P needs its matching E. Items, popups and
// separators each take one position in their menu, while E takes none. Other tests here use
// positions taken from this layout: Change Resolution is at 7 in the Display popup because the two
// separators before it count.
const Row k_rows[] = {
    {"P", {"&Game", "&Jeu", "&Juego", "&Spiel", "&Gioco", "&Jogo"}},
    {"P", {"&Language", "&Langage", "&Lenguage", "Spr&ache", "&Lingua", "&Idioma"}},
    {"59999",
     {"Available Languages", "Langages Disponibles", "Lenguages disponibles", "Verfügbare Sprachen",
      "Lingue disponibili", "Idiomas disponíveis"}},
    {"E", {}},
    {"40004",
     {"&Back to Game", "&Retour au jeu", "&Volver al juego", "&Zurück zum Spiel", "&Torna al gioco",
      "&Regressar ao Jogo"}},
    {"S", {}},
    {"40005",
     {"E&xit\tAlt+F4", "&Quitter\tAlt+F4", "&Salir\tAlt+F4", "B&eenden\tAlt+F4", "E&sci\tAlt+F4",
      "S&air\tAlt+F4"}},
    {"E", {}},
    {"P", {"&Display", "&Affichage", "&Pantalla", "&Anzeige", "&Visualizza", "&Visualizar"}},
    {"50001",
     {"&Low-res Fullscreen", "Plein écran &basse res.", "&Baja resolucion pantalla completa",
      "Vollbildanzeige, &niedrige Auflösung", "Schermo intero a &bassa risoluzione",
      "&Ecrã completo com baixa resolução"}},
    {"50002",
     {"&High-res Fullscreen", "Plein écran &haute res.", "&Alta resolucion pantalla completa",
      "Vollbildanzeige, &hohe Auflösung", "Schermo intero ad &alta risoluzione",
      "&Ecrã completo com alta resolução"}},
    {"S", {}},
    {"50003",
     {"&Fullscreen\tF4", "&Plein écran\tF4", "&Pantalla completa\tF4", "&Vollbildanzeige\tF4",
      "&Schermo intero\tF4", "&Ecrã completo\tF4"}},
    {"50004",
     {"256 &Colors (Faster)", "256 &Couleurs (Plus rapide)", "256 &Colores (Rapido)",
      "256 &Farben (schneller)", "256 &colori (più veloce)", "256 &Cores (Mais rápido)"}},
    {"50005",
     {"Default &Size", "&Taille standard", "&Tamaño original", "Standard&größe", "Dimensione &predefinita",
      "Tamanho& por defeito"}},
    {"S", {}},
    {"P",
     {"Change &Resolution", "Changer la &Résolution", "Cambiar &Resolucion", "&Auflösung ändern",
      "Cambia &risoluzione", "Alterar &Resolução"}},
    {"59999",
     {"Available Modes", "Modes Disponibles", "Modos de video", "Verfügbare Modi", "Modalità disponibili",
      "Modos disponíveis"}},
    {"E", {}},
    {"E", {}},
    {"P", {"&Sound", "&Son", "&Sonido", "&Sound", "&Audio", "&Som"}},
    {"51001",
     {"Digital &Music\tF2", "&Musique numérique\tF2", "&Musica\tF2", "Digitale &Musik\tF2",
      "&Musica digitale\tF2", "&Música digital\tF2"}},
    {"51002",
     {"Sound &Effects\tF3", "&Effets sonores\tF3", "Efectos de &Sonido\tF3", "Sound&effekte\tF3",
      "&Effetti audio\tF3", "&Efeitos sonoros\tF3"}},
    {"S", {}},
    {"P",
     {"Music &Quality", "&Qualité de la musique", "&Calidad de Musica", "Musik&qualität", "&Qualità musica",
      "&Qualidade da música"}},
    {"51003",
     {"&Low (faster)", "&Basse (Plus rapide)", "&Baja (rapida)", "&Niedrig (schneller)",
      "&Bassa (più veloce)", "&Baixa (mais rápido)"}},
    {"51004", {"&Medium", "&Moyenne", "&Media", "&Mittel", "&Media", "&Média"}},
    {"51005",
     {"&High (slower)", "&Haute (Plus lent)", "&Alta (lenta)", "&Hoch (langsamer)", "&Alta (più lenta)",
      "&Alta (mais lento)"}},
    {"E", {}},
    {"E", {}},
    {"P", {"&Help", "&Aide", "&Ayuda", "&Hilfe", "&Guida", "&Ajuda"}},
    {"41001",
     {"&Help Topics\tF1", "&Sommaire de l'aide\tF1", "&Topicos de Ayuda\tF1", "&Hilfethemen\tF1",
      "&Guida in linea\tF1", "&Tópicos de ajuda\tF1"}},
    {"S", {}},
    {"41002", {"&About", "&A propos", "&Sobre el juego", "&Über", "&Informazioni su", "&Acerca do"}},
    {"E", {}},
};

// Menu texts come back in code page 1252 while this source holds UTF-8, so expected texts are
// converted before comparing. A text that does not convert fails the test and is named in the
// message.
std::string cp(const char *utf8) {
    std::string out;
    EXPECT_TRUE(pl::utf8_to_cp1252(utf8, &out)) << utf8;
    return out;
}

// Tests share one process and one window service, so both resets run before each of them. The
// dialog test depends on this when it expects exactly one recorded dialog.
class Menus : public ::testing::Test {
  protected:
    void SetUp() override {
        hl::reset();
        hl::display_reset();
    }
};

TEST_F(Menus, TheSixMenusHoldTheirLanguagesTexts) {
    // Checks the helper itself first: the letter after "Verf" must be the single byte FC, where
    // UTF-8 would have two bytes.
    EXPECT_EQ(cp("Verfügbare Sprachen")[4], '\xFC');
    pl::WindowService &w = pl::win();
    EXPECT_EQ(w.menu_languages("ZRVANTO"), (std::vector<std::uint16_t>{1025, 2050, 3075, 4100, 5125, 6150}));
    EXPECT_EQ(w.menu_languages("zrvanto").size(), 6u);  // resource names ignore case
    EXPECT_TRUE(w.menu_languages("OTHER").empty());
    for (int lang = 0; lang < 6; lang++) {
        SCOPED_TRACE(lang);
        // The language ids are multiples of 1025, so index 0 gives 1025 and index 5 gives 6150.
        pl::Menu bar = w.load_menu("ZRVANTO", static_cast<std::uint16_t>((lang + 1) * 1025));
        ASSERT_NE(bar.v, 0u);
        // Used as a stack: the bar stays at the bottom, and each open popup lies above the menu
        // that contains it.
        std::vector<std::pair<pl::Menu, int>> open{{bar, 0}};  // menu and next position
        for (const Row &r : k_rows) {
            std::string kind = r.kind;
            SCOPED_TRACE(kind + " " + (r.text[0] ? r.text[0] : ""));
            if (kind == "E") {
                ASSERT_GT(open.size(), 1u);
                // The rows walked must equal the item count, so an extra item at the end of a
                // popup is caught even though no row looks at it.
                EXPECT_EQ(w.item_count(open.back().first), open.back().second);
                open.pop_back();
                continue;
            }
            // These are references into the vector, so they are valid only until the push_back
            // below, which may move its elements.
            auto &[menu, pos] = open.back();
            pl::MenuItem it;
            ASSERT_TRUE(w.item_info(menu, static_cast<std::uint32_t>(pos), pl::By::position, &it));
            // Advanced before a popup is pushed, so the parent resumes at the next item once the
            // popup closes. The current row is therefore at pos - 1 from here on.
            pos++;
            if (kind == "S") {
                EXPECT_TRUE(it.separator);
                continue;
            }
            EXPECT_FALSE(it.separator);
            EXPECT_EQ(it.text, cp(r.text[lang]));
            EXPECT_FALSE(it.checked);
            EXPECT_FALSE(it.grayed);
            if (kind == "P") {
                EXPECT_EQ(it.id, 0u);
                ASSERT_NE(it.popup.v, 0u);
                // The popup must be the same handle whether it is reached through item_info or
                // sub_menu.
                EXPECT_EQ(w.sub_menu(menu, pos - 1).v, it.popup.v);
                open.push_back({it.popup, 0});
            } else {
                EXPECT_EQ(it.id, static_cast<std::uint32_t>(std::stoul(kind)));
                EXPECT_EQ(it.popup.v, 0u);
            }
        }
        ASSERT_EQ(open.size(), 1u);
        // The bar has no closing row in the table, so its count of four popups is checked here.
        EXPECT_EQ(w.item_count(bar), 4);
        EXPECT_TRUE(w.destroy_menu(bar));
    }
    // 7175 is 7 * 1025, one step past the last language; the load fails rather than falling back
    // to another one.
    EXPECT_EQ(w.load_menu("ZRVANTO", 7175).v, 0u);
    EXPECT_EQ(w.load_menu(nullptr, 1025).v, 0u);
}

TEST_F(Menus, StringsAndTheDialogAndIconResources) {
    char buf[50];
    // The result is the length without the terminating zero: RESOURCE.DAT has 12 characters.
    EXPECT_EQ(pl::win().load_string(101, buf, sizeof buf), 12);
    EXPECT_STREQ(buf, "RESOURCE.DAT");
    // A buffer of 5 holds four characters and the zero, so the text is cut to RESO and 4 is
    // returned.
    EXPECT_EQ(pl::win().load_string(101, buf, 5), 4);
    EXPECT_STREQ(buf, "RESO");
    EXPECT_EQ(pl::win().load_string(102, buf, sizeof buf), 0);
    // A missing string must also empty the buffer, or the caller would go on reading the RESO left
    // from the call before.
    EXPECT_STREQ(buf, "");

    const pl::res::DialogDef *d = pl::res::find_dialog("AboutBox");
    ASSERT_NE(d, nullptr);
    std::vector<int> ids;
    for (std::size_t i = 0; i < d->count; i++) ids.push_back(d->controls[i].id);
    // The order counts as well as the ids, since the recorded dialog lists its texts in the order
    // of the controls. The last id, 1, is the OK button.
    EXPECT_EQ(ids, (std::vector<int>{101, 102, 103, 104, 105, 106, 107, 1}));
    EXPECT_STREQ(d->controls[d->count - 1].text, "OK");

    const pl::res::IconDef *icon = pl::res::find_icon("ZRVANTO");
    ASSERT_NE(icon, nullptr);
    // A BMP file has a 14-byte file header and a 40-byte info header, so anything useful is longer
    // than 54 bytes.
    ASSERT_GT(icon->size, 54u);
    EXPECT_EQ(icon->bmp[0], 'B');
    EXPECT_EQ(icon->bmp[1], 'M');
    // BMP numbers are stored low byte first; the two low bytes are enough for a value of 32.
    EXPECT_EQ(icon->bmp[18] | icon->bmp[19] << 8, 32);  // width
    EXPECT_EQ(icon->bmp[22] | icon->bmp[23] << 8, 32);  // height
    EXPECT_EQ(icon->bmp[28], 8);                        // bits per pixel
}

TEST_F(Menus, ItemsByIdAndByPosition) {
    pl::WindowService &w = pl::win();
    pl::Menu bar = w.load_menu("ZRVANTO", 1025);
    pl::Menu display = w.sub_menu(bar, 1);
    pl::Menu resolution = w.sub_menu(display, 7);
    ASSERT_NE(resolution.v, 0u);
    EXPECT_EQ(w.sub_menu(display, 0).v, 0u);  // an item, not a popup
    // The bar's popups are at 0 to 3, so 4 is the first position past the end.
    EXPECT_EQ(w.sub_menu(bar, 4).v, 0u);
    EXPECT_EQ(w.sub_menu(bar, -1).v, 0u);

    // By id the popups are searched; the old state comes back.
    EXPECT_EQ(w.check_item(bar, 50004, pl::By::command, true), 0);
    // The result is the state before the call, as a flag: unchecking an item that was checked
    // returns mf::checked, while checking it the first time returned 0.
    EXPECT_EQ(w.check_item(bar, 50004, pl::By::command, false), static_cast<int>(pl::mf::checked));
    EXPECT_EQ(w.enable_item(bar, 2, pl::By::position, false), 0);  // the Sound popup in the bar
    // Grayed is the opposite of enabled, so enabling the popup again reports that it had been
    // grayed.
    EXPECT_EQ(w.enable_item(bar, 2, pl::By::position, true), static_cast<int>(pl::mf::grayed));
    // A missing item gives -1, which a caller must keep apart from 0, the valid old state of a
    // plain item.
    EXPECT_EQ(w.check_item(bar, 12345, pl::By::command, true), -1);
    EXPECT_EQ(w.enable_item(display, 9, pl::By::position, true), -1);
    EXPECT_TRUE(w.modify_text(bar, 50003, pl::By::command, "&Window\tF4"));
    pl::MenuItem it;
    // The text was changed by id through the bar; reading position 3 of the Display popup shows
    // that the search reached the item itself.
    ASSERT_TRUE(w.item_info(display, 3, pl::By::position, &it));
    EXPECT_EQ(it.text, "&Window\tF4");
    EXPECT_FALSE(w.modify_text(display, 2, pl::By::position, "x"));  // a separator has no text

    // The placeholder goes by position; appended items follow.
    EXPECT_TRUE(w.remove_item(resolution, 0, pl::By::position));
    // An empty menu is still alive and counts 0; a destroyed one gives -1.
    EXPECT_EQ(w.item_count(resolution), 0);
    EXPECT_TRUE(w.append_item(resolution, pl::mf::grayed, 50100, "320x200"));
    EXPECT_TRUE(w.append_item(resolution, pl::mf::separator, 0, nullptr));
    EXPECT_TRUE(w.append_item(resolution, pl::mf::checked, 50006, "1280x1024 (Default)"));
    // Searching from the bar goes down two levels, through Display into Change Resolution, and
    // finds items added at run time.
    ASSERT_TRUE(w.item_info(bar, 50100, pl::By::command, &it));
    EXPECT_TRUE(it.grayed);
    ASSERT_TRUE(w.item_info(resolution, 1, pl::By::position, &it));
    EXPECT_TRUE(it.separator);
    ASSERT_TRUE(w.item_info(resolution, 2, pl::By::position, &it));
    EXPECT_TRUE(it.checked);
    EXPECT_EQ(it.text, "1280x1024 (Default)");

    // remove_item leaves a popup alive on its own; delete_item destroys it.
    pl::Menu game = w.sub_menu(bar, 0);
    // The handle is fetched before the removal, because afterwards no menu leads to this popup any
    // more.
    pl::Menu language = w.sub_menu(game, 0);
    EXPECT_TRUE(w.remove_item(game, 0, pl::By::position));
    EXPECT_EQ(w.item_count(language), 1);
    // A removed popup no longer belongs to the bar, so destroying the bar would not free it and
    // the caller must do so.
    EXPECT_TRUE(w.destroy_menu(language));
    pl::Menu sound = w.sub_menu(bar, 2);
    // Taken first so that the nested popup can be checked too: deleting Sound has to destroy the
    // whole branch under it.
    pl::Menu quality = w.sub_menu(sound, 3);
    EXPECT_TRUE(w.delete_item(bar, 2, pl::By::position));
    EXPECT_EQ(w.item_count(sound), -1);
    EXPECT_EQ(w.item_count(quality), -1);
    EXPECT_EQ(w.item_count(bar), 3);
    EXPECT_TRUE(w.destroy_menu(bar));
}

TEST_F(Menus, DeadHandlesFailAndChangeNothing) {
    pl::WindowService &w = pl::win();
    pl::Menu bar = w.load_menu("ZRVANTO", 1025);
    // These handles come from three depths of one tree, and destroying the bar must make all of
    // them invalid.
    pl::Menu sound = w.sub_menu(bar, 2), quality = w.sub_menu(sound, 3);
    ASSERT_TRUE(w.destroy_menu(bar));
    // A new menu takes the slots; the old handles do not reach it.
    pl::Menu again = w.load_menu("ZRVANTO", 1025);
    // The three stale handles are tried together with the null handle and a made-up number; all
    // must fail in the same way.
    for (pl::Menu m : {bar, sound, quality, pl::Menu{}, pl::Menu{0xFFFFu}}) {
        SCOPED_TRACE(m.v);
        EXPECT_EQ(w.check_item(m, 51001, pl::By::command, true), -1);
        EXPECT_EQ(w.check_item(m, 0, pl::By::position, true), -1);
        EXPECT_EQ(w.enable_item(m, 0, pl::By::position, false), -1);
        EXPECT_EQ(w.item_count(m), -1);
        EXPECT_EQ(w.sub_menu(m, 3).v, 0u);
        EXPECT_FALSE(w.modify_text(m, 51001, pl::By::command, "x"));
        EXPECT_FALSE(w.append_item(m, 0, 1, "x"));
        EXPECT_FALSE(w.remove_item(m, 0, pl::By::position));
        EXPECT_FALSE(w.delete_item(m, 0, pl::By::position));
        // The call fails on the handle before it has an item to store, so a null result pointer
        // will do here.
        EXPECT_FALSE(w.item_info(m, 0, pl::By::position, nullptr));
        EXPECT_FALSE(w.destroy_menu(m));
    }
    pl::MenuItem it;
    ASSERT_TRUE(w.item_info(again, 51001, pl::By::command, &it));
    // Item 51001 is the one the stale handles tried to check, so a handle that still reached the
    // new menu would show up here.
    EXPECT_FALSE(it.checked);
    // Low, Medium and High are all still there, so neither the appends nor the removals through
    // old handles got in.
    EXPECT_EQ(w.item_count(w.sub_menu(w.sub_menu(again, 2), 3)), 3);
    EXPECT_TRUE(w.destroy_menu(again));
}

TEST_F(Menus, AWindowGetsItsClassMenu) {
    pl::ClassDesc c;
    c.name = "ZRVANTO";
    c.menu_resource = "ZRVANTO";
    ASSERT_TRUE(pl::win().register_class(c));
    pl::ClassDesc bare;
    bare.name = "BARE";
    ASSERT_TRUE(pl::win().register_class(bare));
    pl::Wnd wnd =
        pl::win().create_window("ZRVANTO", "t", pl::ws::overlappedwindow, pl::Rect{0, 0, 100, 100}, false);
    pl::Menu m = pl::win().get_menu(wnd);
    ASSERT_NE(m.v, 0u);
    pl::MenuItem it;
    ASSERT_TRUE(pl::win().item_info(m, 0, pl::By::position, &it));
    // The class names a menu but no language, and the window gets the texts of 1025.
    EXPECT_EQ(it.text, "&Game");
    pl::Wnd other =
        pl::win().create_window("BARE", "t", pl::ws::overlappedwindow, pl::Rect{0, 0, 100, 100}, false);
    EXPECT_EQ(pl::win().get_menu(other).v, 0u);
    pl::win().destroy_window(wnd);
    EXPECT_EQ(pl::win().item_count(m), -1);  // the window's menu goes with it
}

// The owner's and the dialog's procedures both write here, so the list shows how their messages
// interleave.
std::vector<std::string> g_dialog_log;

pl::LResult owner_proc(pl::Wnd, std::uint32_t m, pl::WParam wp, pl::LParam) {
    // Messages not listed give null and are left out of the log, so the expected list holds only
    // changes of activation and focus.
    const char *name = m == pl::msg::ncactivate  ? "ncactivate"
                       : m == pl::msg::activate  ? "activate"
                       : m == pl::msg::killfocus ? "killfocus"
                       : m == pl::msg::setfocus  ? "setfocus"
                                                 : nullptr;
    if (name) g_dialog_log.push_back(std::string(name) + " " + std::to_string(wp));
    return 0;
}

// Fills in the dialog at initdialog, before any button is answered, and ends it only on OK.
// Returning 1 marks a message as handled.
pl::LResult about_proc(pl::Wnd d, std::uint32_t m, pl::WParam wp, pl::LParam) {
    if (m == pl::msg::initdialog) {
        g_dialog_log.push_back("init");
        EXPECT_TRUE(pl::win().set_item_text(d, 101, "Zrvanto"));
        EXPECT_TRUE(pl::win().set_item_text(d, 107, "Memory: 12"));
        // The box has no control 999, so the call must report failure.
        EXPECT_FALSE(pl::win().set_item_text(d, 999, "x"));
        EXPECT_TRUE(pl::win().set_dialog_caption(d, "About Zrvanto"));
        pl::Rect r = pl::win().dialog_rect(d);
        EXPECT_EQ(pl::width(r), 260);
        EXPECT_TRUE(pl::win().move_dialog(d, 100, 50));
        return 1;
    }
    if (m == pl::msg::command) {
        g_dialog_log.push_back("command " + std::to_string(wp));
        // Other buttons are logged but do not end the dialog here; the cancel case in the test
        // below depends on that.
        if (wp == static_cast<pl::WParam>(pl::id::ok)) pl::win().end_dialog(d, 1);
        return 1;
    }
    return 0;
}

TEST_F(Menus, DialogsRunModallyAroundTheOwner) {
    pl::ClassDesc c;
    c.name = "OWNER";
    c.proc = owner_proc;
    ASSERT_TRUE(pl::win().register_class(c));
    pl::Wnd owner =
        pl::win().create_window("OWNER", "", pl::ws::overlappedwindow, pl::Rect{0, 0, 300, 200}, false);
    // Creating the owner may already have sent it messages, which do not belong in the sequence
    // checked below.
    g_dialog_log.clear();
    // No answer is scripted, so OK is pressed, and the result is the 1 that about_proc passes to
    // end_dialog.
    EXPECT_EQ(pl::win().run_dialog("AboutBox", owner, about_proc), 1);
    // The owner loses activation and focus before the dialog is initialised and has both back by
    // the time run_dialog returns.
    EXPECT_EQ(g_dialog_log,
              (std::vector<std::string>{"ncactivate 0", "activate 0", "killfocus 0", "init", "command 1",
                                        "ncactivate 1", "activate 1", "setfocus 0"}));
    ASSERT_EQ(hl::dialogs().size(), 1u);
    const pl::DialogView &v = hl::dialogs()[0];
    EXPECT_EQ(v.caption, "About Zrvanto");
    // One text per control in resource order: 101 and 107 are first and seventh, and the labels
    // that were not set stay empty.
    EXPECT_EQ(v.texts, (std::vector<std::string>{"Zrvanto", "", "", "", "", "", "Memory: 12", "OK"}));
    EXPECT_EQ(v.rect.left, 100);
    EXPECT_EQ(v.rect.top, 50);
    // move_dialog changes the position only; the width is still the 260 seen at initdialog.
    EXPECT_EQ(pl::width(v.rect), 260);

    // Cancelled: the procedure does not end it, the button's id is the result.
    hl::script_dialog_answer(pl::id::cancel);
    EXPECT_EQ(pl::win().run_dialog("AboutBox", owner, about_proc), pl::id::cancel);
    // A dialog name that is not in the resources returns -1 at once.
    EXPECT_EQ(pl::win().run_dialog("NoSuchBox", owner, about_proc), -1);
    // A handle of a dialog that has ended does nothing.
    EXPECT_FALSE(pl::win().end_dialog(pl::Wnd{1}, 3));
    EXPECT_FALSE(pl::win().set_dialog_caption(pl::Wnd{1}, "x"));
}

// The resource compiler stops at the first line it cannot read and names it.
TEST_F(Menus, TheCompilerNamesTheFileAndLineOfABadSource) {
    struct Case {
        const char *source;
        int line;
    };
    const Case cases[] = {
        {"menu M 1025\npopup \"&A\"\n  item 1 \"x\"\n", 4},             // popup never closed
        {"menu M 1025\nitem 1 \"x\"\nend\n", 3},                        // end without a popup
        {"menu M 1025\nitem x \"x\"\n", 2},                             // id not a number
        {"menu M 1025\nitem 1 \"a\\qb\"\n", 2},                         // unknown escape
        {"# c\nstring 101 \"unterminated\n", 2},                        // text not closed
        {"string 5 \"\xE2\x82\xAC\"\nstring 6 \"\xE2\x98\x83\"\n", 2},  // euro fits, a snowman does not
        {"dialog D \"c\" 0 0 10 10\ncontrol 1 \"OK\" 0 0 5 5\n", 3},    // dialog not ended
        {"bogus\n", 1},
    };
    std::string dir = pl::current_directory();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        std::string src = dir + "/bad.res", out = dir + "/out.cpp";
        // The temporary stream is closed at the end of this statement, so the source is complete
        // on disk before the compiler starts.
        std::ofstream(src, std::ios::binary) << c.source;
        // The output path comes before the source path. Error text is sent to standard output
        // because popen reads only that.
        std::string cmd = std::string(ZR_RESCOMP) + " " + out + " " + src + " 2>&1";
        std::FILE *p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string text;
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) text += buf;
        // pclose waits for the compiler and gives its exit status, so the output has to be read to
        // the end first.
        int status = pclose(p);
        EXPECT_NE(status, 0);
        // Searching with rfind from position 0 tests for a prefix: the message must begin with the
        // path, a colon, the line, a colon and a space.
        EXPECT_EQ(text.rfind(src + ":" + std::to_string(c.line) + ": ", 0), 0u) << text;
        // A refused source must leave no output file. All cases share this path, so a file written
        // by one would also fail those after it.
        EXPECT_FALSE(std::ifstream(out).good());
    }
}

}  // namespace
