// TEXTS.TXT, the language list, the settings file, the about boxes and splash sections.
#include "tools/datatree/texts.h"

#include <cstdio>

#include "tools/datatree/datatree.h"
#include "tools/datatree/pictures.h"

namespace dt {

// Builds two INI texts in memory and stores them in the tree: one with file names, message files,
// about boxes and splash sections, the other with the language list. The per-language tables share
// one index, 0 to 5, so a language has to keep the same place in each of them and in the file-name
// functions called here. Display texts are held as UTF-8 and pass through latin1 on their way out.
// Splash pictures are put into the tree during the same pass that writes their sections.
const char *const kTextsFile = "DATA\\TEXTS.TXT";
const char *const kLevelsFile = "DATA\\LEVELS.TXT";
const char *const kLanguageFile = "DATA\\LANGUAGE.INI";
const char *const kSettingsFile = "ZRVANTO.INI";
const char *const kHelpFile = "ZRVANTO.HTM";
const char *const kHiscoreFile = "highscor.dat";

namespace {

const char *const kAbbreviations[kLanguageCount] = {"ENG", "FRA", "ESP", "DEU", "ITA", "POR"};
const char *const kNames[kLanguageCount] = {"English", "Français", "Español",
                                            "Deutsch", "Italiano", "Português"};
// These serve both as the values of the Language_nn keys and as section names, so one table keeps
// the two in agreement. They are plain ASCII and are written without conversion.
const char *const kSections[kLanguageCount] = {"English", "French",  "Spanish",
                                               "German",  "Italian", "Portuguese"};
// The Display menu's toggle item: to fullscreen (in a window) and back to a window.
const char *const kFullscreen[kLanguageCount] = {"&Fullscreen",      "&Plein écran",    "&Pantalla completa",
                                                 "&Vollbildanzeige", "&Schermo intero", "&Ecrã completo"};
// In a Windows menu text the ampersand marks the access key, so a translation needs to keep one.
const char *const kWindow[kLanguageCount] = {"&Window",  "&Fenêtre",  "&Ventana",
                                             "&Fenster", "&Finestra", "&Janela"};

// The %s in title and the %d in memory are written out unfilled and must survive translation. The
// tagline goes to put_splash instead of the INI text.
struct About {
    const char *title, *memory, *copyright1, *copyright2, *license, *splash, *tagline;
};
// Filled by position, so each language needs all seven strings: a missing one would leave tagline
// null, and latin1 reads through its pointer unchecked.
const About kAbout[kLanguageCount] = {
    {"About %s", "Memory in use: %d bytes", "Zrvanto, a space arcade game",
     "Game, pictures and music made in code", "Free to play and to share.", "Loading...",
     "DEFEND THE FOUR BASES"},
    {"À propos de %s", "Mémoire utilisée : %d octets", "Zrvanto, un jeu d'arcade spatial",
     "Jeu, images et musique créés par programme", "Libre de jouer et de partager.", "Chargement...",
     "DÉFENDEZ LES QUATRE BASES"},
    {"Acerca de %s", "Memoria en uso: %d bytes", "Zrvanto, un juego de arcade espacial",
     "Juego, gráficos y música hechos por programa", "Libre para jugar y compartir.", "Cargando...",
     "DEFIENDE LAS CUATRO BASES"},
    {"Über %s", "Belegter Speicher: %d Bytes", "Zrvanto, ein Weltraum-Arcadespiel",
     "Spiel, Bilder und Musik im Code erzeugt", "Frei zum Spielen und Weitergeben.", "Wird geladen...",
     "VERTEIDIGE DIE VIER BASEN"},
    {"Informazioni su %s", "Memoria in uso: %d byte", "Zrvanto, un gioco arcade spaziale",
     "Gioco, immagini e musica creati dal codice", "Libero da giocare e condividere.", "Caricamento...",
     "DIFENDI LE QUATTRO BASI"},
    {"Acerca de %s", "Memória em uso: %d bytes", "Zrvanto, um jogo de arcada espacial",
     "Jogo, imagens e música feitos em código", "Livre para jogar e partilhar.", "A carregar...",
     "DEFENDE AS QUATRO BASES"},
};

// INI text: sections and keys at column 0, no blanks around '=', every line ended by CR LF.
struct Ini {
    std::string text;
    // The blank separator line is left out when the text is still empty. Keys added afterwards
    // belong to this section until the next call.
    Ini &section(const std::string &name) {
        if (!text.empty()) text += "\r\n";
        text += "[" + name + "]\r\n";
        return *this;
    }
    Ini &key(const std::string &name, const std::string &value) {
        text += name + "=" + value + "\r\n";
        return *this;
    }
    Ini &key(const std::string &name, int value) { return key(name, std::to_string(value)); }
};

// The format must take exactly one int. "Included_%02d" with 1 gives "Included_01"; a result over
// 31 characters would be cut.
std::string key_name(const char *format, int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

}  // namespace

// The index is not checked, so callers must stay within 0 to 5.
const char *language_abbreviation(int language) {
    return kAbbreviations[language];
}

std::string latin1(const char *utf8) {
    std::string out;
    // Unsigned bytes keep values from 0x80 up positive for the comparison. Bytes that fit neither
    // branch are dropped.
    for (const unsigned char *p = (const unsigned char *)utf8; *p; ++p) {
        if (*p < 0x80) {
            out += (char)*p;
        } else if ((*p & 0xE0) == 0xC0 && p[1]) {
            // Joins five bits of the lead byte with six of the next: é is C3 A9, giving 0xC0 |
            // 0x29 = 0xE9.
            out += (char)(((*p & 0x1F) << 6) | (p[1] & 0x3F));
            ++p;
        }
    }
    return out;
}

void put_texts_file(DataTree &tree) {
    Ini t;
    t.text = "; Zrvanto: names of the data files, messages, about boxes and start-up pictures\r\n";
    t.section("Application")
        .key("StartSplash", "Splash")
        .key("INIFile", kSettingsFile)
        .key("LNGFile", kLanguageFile)
        .key("Title", "Zrvanto")
        .key("Class", "ZrvantoWindow")
        .key("HLPFile", kHelpFile)
        .key("PALFile", "DATA\\GAME.PAL")
        .key("Version", "Version 1.0");
    t.section("Messages");
    for (int l = 0; l < kLanguageCount; ++l)
        t.key(std::string("Messages_") + kAbbreviations[l], messages_file(l))
            .key(std::string("Credits_") + kAbbreviations[l], credits_file(l));
    for (int l = 0; l < kLanguageCount; ++l) {
        const About &a = kAbout[l];
        t.section(std::string("AboutBox_") + kAbbreviations[l])
            .key("Title", latin1(a.title))
            .key("Memory", latin1(a.memory))
            .key("Copyright1", latin1(a.copyright1))
            .key("Copyright2", latin1(a.copyright2))
            .key("Reserved", "")  // the licence alone says what a player may do
            .key("License", latin1(a.license));
    }
    for (int l = 0; l < kLanguageCount; ++l) {
        // Converted first so that size() counts characters; in UTF-8 an accented letter would
        // count twice.
        std::string text = latin1(kAbout[l].splash);
        // PosX moves left by 3 per character from 128: "Loading..." has 10, giving 98. The cast
        // keeps the subtraction signed.
        t.section(std::string("Splash_") + kAbbreviations[l])
            .key("Bitmap", splash_file(l))
            .key("Text", text)
            .key("PosX", 128 - 3 * (int)text.size())
            .key("PosY", 132)
            .key("ColorR", 120)
            .key("ColorG", 220)
            .key("ColorB", 255);
        put_splash(tree, l, latin1(kAbout[l].tagline));
    }
    tree.put_text(kTextsFile, t.text, true);

    Ini lng;
    lng.text = "; The languages of the menus and texts, in the order of the menu resources\r\n";
    lng.section("Languages").key("NumLanguages", kLanguageCount).key("MultiLanguages", 1).key("Default", 1);
    // Numbering starts at 1 here and in the Number key below, while the tables start at 0.
    for (int l = 0; l < kLanguageCount; ++l)
        lng.key(key_name("Included_%02d", l + 1), 1).key(key_name("Language_%02d", l + 1), kSections[l]);
    for (int l = 0; l < kLanguageCount; ++l)
        lng.section(kSections[l])
            .key("Name", latin1(kNames[l]))
            .key("Abbreviation", kAbbreviations[l])
            .key("Fullscreen", latin1(kFullscreen[l]))
            .key("Window", latin1(kWindow[l]))
            .key("Number", l + 1)
            .key("Characters", 1);
    tree.put_text(kLanguageFile, lng.text, true);
}

}  // namespace dt
