// The text files of the game: names shared between the text and demo topics and the tests.
#pragma once

#include <string>

struct DataTree;

namespace dt {

constexpr int kLanguageCount = 6;
// Abbreviation of language 0..5 (English, French, Spanish, German, Italian, Portuguese).
const char *language_abbreviation(int language);
// Latin-1 bytes of a UTF-8 text whose characters all lie below U+0100.
std::string latin1(const char *utf8);

// Files of the messages and credits of a language.
std::string messages_file(int language);
std::string credits_file(int language);
// A text for the sprite font: Latin-1, a letter the game cannot draw spelt as its language spells
// it without.
std::string sprite_text(const char *utf8);

// Writers of the text topic.
void put_texts_file(DataTree &tree);  // TEXTS.TXT, the language list, the splash pictures
void put_messages(DataTree &tree);    // messages and credits of every language
void put_levels(DataTree &tree);      // LEVELS.TXT
void put_help(DataTree &tree);        // the help file
void put_hiscores(DataTree &tree);    // highscor.dat

extern const char *const kTextsFile;     // "DATA\\TEXTS.TXT"
extern const char *const kLevelsFile;    // "DATA\\LEVELS.TXT"
extern const char *const kLanguageFile;  // the language list
extern const char *const kSettingsFile;  // the settings INI file
extern const char *const kHelpFile;      // the help file (HTML)
extern const char *const kHiscoreFile;   // "highscor.dat"

}  // namespace dt
