// The game's numbered messages and scrolling credits in six languages, written as each language
// writes them; the files hold them in the characters of the game's sprite font (capitals, digits,
// a few signs and the capitals Ç Õ Ã É Í Ú Á), a letter it lacks spelt as the language spells it
// without.
#include <array>

#include "tools/datatree/art.h"
#include "tools/datatree/datatree.h"
#include "tools/datatree/texts.h"

namespace dt {

namespace {

// Turns the string tables of six languages into two text files per language, one of numbered
// messages and one of credits. put_messages takes a language index, walks that row of both tables,
// passes each string through sprite_text to reduce it to characters the sprite font can draw,
// appends it with add_line and hands the finished text to the tree. The same index picks the row
// and the file name, so the tables and language_abbreviation must keep one language order. Each
// row needs all 47 strings: a longer one does not compile, but a shorter one does and ends in null
// pointers that put_messages passes on.
constexpr int kMessageCount = 47;
using Messages = std::array<const char *, kMessageCount>;

// By number: main page (0 or 1, 2, 3, 4, 23, 6), quit page (7..11), end-game page (12..16),
// hi-score title 17, paused 18, attract captions 19 and 20, game over 21, get ready 22 and 41,
// volume bars 24 and 26 with their silent lines 25 and 27, display lines 28..31, back 32, the name
// entry's confirm mark 33, options 36..39, extra life 40, the wait text 42, and the music and sound
// lines for no device and switched off (43..46). 5, 34 and 35 keep their places.
const Messages kMessages[kLanguageCount] = {
    {{"NEW GAME",
      "END GAME",
      "OPTIONS",
      "HI-SCORES",
      "HELP",
      "ZRVANTO",
      "QUIT",
      "LEAVE ZRVANTO?",
      "THE ALIENS ARE",
      "STILL COMING!",
      "YES, QUIT",
      "NO, KEEP PLAYING",
      "END THIS GAME?",
      "YOUR SCORE WILL",
      "BE LOST!",
      "YES, END IT",
      "NO, GO ON",
      "HALL OF FAME",
      "PAUSED",
      "DEMONSTRATION",
      "PRESS ANY KEY",
      "GAME OVER",
      "LEVEL",
      "SOUND AND DISPLAY",
      "MUSIC ----------",
      "MUSIC: SILENT",
      "SOUND ----------",
      "SOUND: SILENT",
      "WINDOW MODE",
      "FULLSCREEN MODE",
      "HIGH-RES FULLSCREEN",
      "LOW-RES FULLSCREEN",
      "BACK",
      "OK",
      "ZRVANTO",
      "ZRVANTO",
      "PLANETS: ON",
      "PLANETS: OFF",
      "STARS: ON",
      "STARS: OFF",
      "EXTRA LIFE!",
      "WORLD",
      "PLEASE WAIT...",
      "SOUND: NO DEVICE",
      "SOUND: SWITCHED OFF",
      "MUSIC: NO DEVICE",
      "MUSIC: SWITCHED OFF"}},
    {{"NOUVELLE PARTIE",
      "FIN DE PARTIE",
      "OPTIONS",
      "RECORDS",
      "AIDE",
      "ZRVANTO",
      "QUITTER",
      "QUITTER ZRVANTO ?",
      "LES ALIENS",
      "ARRIVENT ENCORE !",
      "OUI, QUITTER",
      "NON, CONTINUER",
      "FINIR LA PARTIE ?",
      "VOTRE SCORE SERA",
      "PERDU !",
      "OUI, FINIR",
      "NON, CONTINUER",
      "TABLEAU D'HONNEUR",
      "PAUSE",
      "DÉMONSTRATION",
      "APPUYEZ SUR UNE TOUCHE",
      "PARTIE TERMINÉE",
      "NIVEAU",
      "SON ET AFFICHAGE",
      "MUSIQUE ----------",
      "MUSIQUE : MUETTE",
      "SONS ----------",
      "SONS : MUETS",
      "MODE FENÊTRE",
      "MODE PLEIN ÉCRAN",
      "PLEIN ÉCRAN HAUTE RÉS.",
      "PLEIN ÉCRAN BASSE RÉS.",
      "RETOUR",
      "OK",
      "ZRVANTO",
      "ZRVANTO",
      "PLANÈTES : OUI",
      "PLANÈTES : NON",
      "ÉTOILES : OUI",
      "ÉTOILES : NON",
      "VIE SUPPLÉMENTAIRE !",
      "MONDE",
      "PATIENTEZ...",
      "SONS : PAS DE CARTE",
      "SONS : COUPÉS",
      "MUSIQUE : PAS DE CARTE",
      "MUSIQUE : COUPÉE"}},
    {{"NUEVA PARTIDA",
      "TERMINAR PARTIDA",
      "OPCIONES",
      "RÉCORDS",
      "AYUDA",
      "ZRVANTO",
      "SALIR",
      "SALIR DE ZRVANTO?",
      "LOS ALIENÍGENAS",
      "SIGUEN LLEGANDO!",
      "SÍ, SALIR",
      "NO, SEGUIR JUGANDO",
      "TERMINAR LA PARTIDA?",
      "SE PERDERÁN",
      "TUS PUNTOS!",
      "SÍ, TERMINAR",
      "NO, SEGUIR",
      "LOS MEJORES",
      "PAUSA",
      "DEMO DEL JUEGO",
      "PULSA UNA TECLA",
      "FIN DEL JUEGO",
      "NIVEL",
      "SONIDO Y PANTALLA",
      "MÚSICA ----------",
      "MÚSICA: SILENCIO",
      "SONIDO ----------",
      "SONIDO: SILENCIO",
      "MODO VENTANA",
      "PANTALLA COMPLETA",
      "COMPLETA ALTA RES.",
      "COMPLETA BAJA RES.",
      "VOLVER",
      "OK",
      "ZRVANTO",
      "ZRVANTO",
      "PLANETAS: SÍ",
      "PLANETAS: NO",
      "ESTRELLAS: SÍ",
      "ESTRELLAS: NO",
      "VIDA EXTRA!",
      "MUNDO",
      "ESPERA, POR FAVOR...",
      "SONIDO: SIN TARJETA",
      "SONIDO: APAGADO",
      "MÚSICA: SIN TARJETA",
      "MÚSICA: APAGADA"}},
    {{"NEUES SPIEL",
      "SPIEL BEENDEN",
      "OPTIONEN",
      "BESTENLISTE",
      "HILFE",
      "ZRVANTO",
      "VERLASSEN",
      "ZRVANTO VERLASSEN?",
      "DIE AUSSERIRDISCHEN",
      "KOMMEN WEITER!",
      "JA, VERLASSEN",
      "NEIN, WEITERSPIELEN",
      "SPIEL BEENDEN?",
      "DEINE PUNKTE GEHEN",
      "VERLOREN!",
      "JA, BEENDEN",
      "NEIN, WEITER",
      "RUHMESHALLE",
      "PAUSE",
      "VORFÜHRUNG",
      "BELIEBIGE TASTE",
      "SPIEL VORBEI",
      "LEVEL",
      "TON UND ANZEIGE",
      "MUSIK ----------",
      "MUSIK: STUMM",
      "EFFEKTE ----------",
      "EFFEKTE: STUMM",
      "FENSTERMODUS",
      "VOLLBILDMODUS",
      "VOLLBILD HOHE AUFL.",
      "VOLLBILD NIEDRIGE AUFL.",
      "ZURÜCK",
      "OK",
      "ZRVANTO",
      "ZRVANTO",
      "PLANETEN: AN",
      "PLANETEN: AUS",
      "STERNE: AN",
      "STERNE: AUS",
      "EXTRALEBEN!",
      "WELT",
      "BITTE WARTEN...",
      "EFFEKTE: KEIN GERÄT",
      "EFFEKTE: ABGESCHALTET",
      "MUSIK: KEIN GERÄT",
      "MUSIK: ABGESCHALTET"}},
    {{"NUOVA PARTITA",
      "FINE PARTITA",
      "OPZIONI",
      "RECORD",
      "AIUTO",
      "ZRVANTO",
      "ESCI",
      "USCIRE DA ZRVANTO?",
      "GLI ALIENI",
      "STANNO ARRIVANDO!",
      "SI, ESCI",
      "NO, CONTINUA",
      "TERMINARE LA PARTITA?",
      "IL PUNTEGGIO ANDRA'",
      "PERDUTO!",
      "SI, TERMINA",
      "NO, CONTINUA",
      "ALBO D'ORO",
      "PAUSA",
      "DIMOSTRAZIONE",
      "PREMI UN TASTO",
      "PARTITA FINITA",
      "LIVELLO",
      "AUDIO E SCHERMO",
      "MUSICA ----------",
      "MUSICA: MUTA",
      "EFFETTI ----------",
      "EFFETTI: MUTI",
      "MODO FINESTRA",
      "SCHERMO INTERO",
      "SCHERMO INTERO ALTA RIS.",
      "SCHERMO INTERO BASSA RIS.",
      "INDIETRO",
      "OK",
      "ZRVANTO",
      "ZRVANTO",
      "PIANETI: SI",
      "PIANETI: NO",
      "STELLE: SI",
      "STELLE: NO",
      "VITA EXTRA!",
      "MONDO",
      "ATTENDERE PREGO...",
      "EFFETTI: NESSUNA SCHEDA",
      "EFFETTI: SPENTI",
      "MUSICA: NESSUNA SCHEDA",
      "MUSICA: SPENTA"}},
    {{"NOVO JOGO",
      "TERMINAR JOGO",
      "OPÇÕES",
      "RECORDES",
      "AJUDA",
      "ZRVANTO",
      "SAIR",
      "SAIR DO ZRVANTO?",
      "OS ALIENÍGENAS",
      "CONTINUAM A CHEGAR!",
      "SIM, SAIR",
      "NÃO, CONTINUAR",
      "TERMINAR O JOGO?",
      "A PONTUAÇÃO SERÁ",
      "PERDIDA!",
      "SIM, TERMINAR",
      "NÃO, CONTINUAR",
      "QUADRO DE HONRA",
      "PAUSA",
      "DEMONSTRAÇÃO",
      "PRIMA UMA TECLA",
      "FIM DO JOGO",
      "NÍVEL",
      "SOM E VISUALIZAÇÃO",
      "MÚSICA ----------",
      "MÚSICA: MUDA",
      "SOM ----------",
      "SOM: MUDO",
      "MODO JANELA",
      "ECRÃ COMPLETO",
      "ECRÃ COMPLETO ALTA RES.",
      "ECRÃ COMPLETO BAIXA RES.",
      "VOLTAR",
      "OK",
      "ZRVANTO",
      "ZRVANTO",
      "PLANETAS: SIM",
      "PLANETAS: NÃO",
      "ESTRELAS: SIM",
      "ESTRELAS: NÃO",
      "VIDA EXTRA!",
      "MUNDO",
      "AGUARDE, POR FAVOR...",
      "SOM: SEM DISPOSITIVO",
      "SOM: DESLIGADO",
      "MÚSICA: SEM DISPOSITIVO",
      "MÚSICA: DESLIGADA"}},
};

// Holds the credit lines that change with the language; the names and the other fixed lines stand
// in put_messages. The rows of kCreditWords are filled by position and every field is a plain
// string, so swapping two fields here without swapping them in all six rows still compiles and
// puts headings over the wrong names.
struct CreditWords {
    const char *thanks, *game, *pictures, *music, *testing, *special, *made, *end;
};
// Rows follow the same language order as kMessages: English, French, Spanish, German, Italian,
// Portuguese. The strings are written with their proper accents and are reduced later by
// sprite_text, so a heading such as "DISEÑO DEL JUEGO" goes out as "DISENO DEL JUEGO" when the
// font has no Ñ. Spell new text correctly here rather than working around the font.
const CreditWords kCreditWords[kLanguageCount] = {
    {"THANK YOU FOR PLAYING", "GAME DESIGN", "PIXEL ART", "MUSIC AND SOUND", "TESTING", "SPECIAL THANKS",
     "MADE ENTIRELY IN CODE", "SEE YOU IN SPACE!"},
    {"MERCI D'AVOIR JOUÉ", "CONCEPTION", "GRAPHISMES", "MUSIQUE ET SONS", "TESTS", "REMERCIEMENTS",
     "ENTIÈREMENT PROGRAMMÉ", "RENDEZ-VOUS DANS L'ESPACE !"},
    {"GRACIAS POR JUGAR", "DISEÑO DEL JUEGO", "GRÁFICOS", "MÚSICA Y SONIDO", "PRUEBAS", "AGRADECIMIENTOS",
     "HECHO POR PROGRAMA", "NOS VEMOS EN EL ESPACIO!"},
    {"DANKE FÜRS SPIELEN", "SPIELIDEE", "GRAFIK", "MUSIK UND TON", "TESTS", "BESONDERER DANK",
     "GANZ IM CODE GEMACHT", "BIS BALD IM WELTRAUM!"},
    {"GRAZIE PER AVER GIOCATO", "IDEAZIONE", "GRAFICA", "MUSICA E SUONI", "COLLAUDO", "RINGRAZIAMENTI",
     "FATTO INTERAMENTE IN CODICE", "CI VEDIAMO NELLO SPAZIO!"},
    {"OBRIGADO POR JOGAR", "CONCEÇÃO", "GRÁFICOS", "MÚSICA E SOM", "TESTES", "AGRADECIMENTOS",
     "FEITO TODO EM CÓDIGO", "ATÉ BREVE NO ESPAÇO!"},
};

// A text line of a file read with the level engine's line reader.
void add_line(std::string &out, const std::string &text) {
    // The line end is part of each appended line, so the last line of a file has its CR LF as well
    // and callers need no separator between calls.
    out += text + "\r\n";
}

}  // namespace

// Gives the name under which put_messages stores the messages of a language, an index into
// kMessages. Just the abbreviation tells the six names apart, so two languages sharing one would
// be put into the tree under the same name.
std::string messages_file(int language) {
    return std::string("DATA\\MSG_") + language_abbreviation(language) + ".TXT";
}

// Uses the same abbreviation as messages_file, so the two files of a language differ by their
// prefix alone.
std::string credits_file(int language) {
    return std::string("DATA\\CRD_") + language_abbreviation(language) + ".TXT";
}

// A letter the game's sprite font has no glyph for is written as the language writes it without
// that letter: the German umlauts and sharp s as AE, OE, UE and SS, other accented capitals as
// their plain letter. Any other character it cannot draw becomes '?'.
std::string sprite_text(const char *utf8) {
    // Keyed by the Latin-1 code of the letter and consulted after the font has turned the
    // character down, so an entry for a letter the font draws has no effect. A replacement may be
    // longer than the letter: in "VORFÜHRUNG" the Ü is 0xDC, which gives "UE" and the text
    // "VORFUEHRUNG", one character longer. Leave room for that when a translation has to fit a
    // given width. Of the lower-case letters just ä, ö, ü and ß have an entry.
    static const struct {
        unsigned char letter;
        const char *plain;
    } kPlain[] = {{0xC4, "AE"}, {0xD6, "OE"}, {0xDC, "UE"}, {0xE4, "AE"}, {0xF6, "OE"},
                  {0xFC, "UE"}, {0xDF, "SS"}, {0xD1, "N"},  {0xD3, "O"},  {0xC0, "A"},
                  {0xC2, "A"},  {0xC8, "E"},  {0xCA, "E"},  {0xD4, "O"}};
    std::string out;
    // After latin1 a letter is one byte, so one pass of the loop handles one whole character. The
    // byte has to be unsigned: as a signed char, 0xDC would be negative and would match nothing in
    // kPlain.
    for (unsigned char c : latin1(utf8)) {
        // A space is let through without asking the font, so word gaps survive even if the font
        // reports no glyph for it.
        if (c == ' ' || sprite_font_draws(c)) {
            out += static_cast<char>(c);
            continue;
        }
        // The question mark stands unless an entry matches. The search runs on after a match, so a
        // letter listed twice would take its last spelling; at present each letter is listed once.
        const char *plain = "?";
        for (const auto &p : kPlain)
            if (p.letter == c) plain = p.plain;
        out += plain;
    }
    // An empty input gives an empty result, which put_messages relies on for the blank lines of
    // the credits.
    return out;
}

// Builds both files of a language completely in memory before storing them, so two entries per
// language reach the tree. A message's number is not written beside it: it is the count of '#'
// lines before it, so inserting or dropping a string in the middle of a row shifts all later
// numbers. Fill an unused place rather than removing it.
void put_messages(DataTree &tree) {
    for (int l = 0; l < kLanguageCount; ++l) {
        std::string m;
        add_line(m, "Zrvanto messages, one per line after '#', numbered from 0 in file order");
        for (int n = 0; n < kMessageCount; ++n) {
            // Marks each block of ten for a human reader: "-- 0", "-- 10" and so on up to "-- 40".
            // The marks do not start with '#', so they take no message number. With the heading,
            // five marks and 47 messages a file has 53 lines.
            if (n % 10 == 0) add_line(m, "-- " + std::to_string(n));
            add_line(m, "#" + sprite_text(kMessages[l][n]));
        }
        // The 3 is the position of the German row in the tables, not something looked up, so it
        // has to change if the languages are reordered. The other five languages pass true.
        tree.put_text(messages_file(l), m, l != 3);  // German stays loose on disk

        // Taken with the same index as the messages above, which keeps both files of one pass in
        // one language.
        const CreditWords &w = kCreditWords[l];
        // The credits keep their order from the list below: 32 entries, eight of them from w and
        // the rest the same in all languages. An empty entry still goes out as a line holding a
        // bare '#', so the gaps between sections survive as lines of their own; two in a row make
        // a wider gap.
        std::string c;
        add_line(c, "Zrvanto credits, one line after '#' each");
        for (const std::string &line : {std::string("ZRVANTO"),
                                        std::string(""),
                                        std::string(w.thanks),
                                        std::string(""),
                                        std::string(""),
                                        std::string(w.game),
                                        std::string("ORLA VANTOR"),
                                        std::string("KESTREL AMUND"),
                                        std::string(""),
                                        std::string(w.pictures),
                                        std::string("MIRA SZOLT"),
                                        std::string("PIXEL FORGE"),
                                        std::string(""),
                                        std::string(w.music),
                                        std::string("DAX ORRIN"),
                                        std::string("THE TRACKER TEAM"),
                                        std::string(""),
                                        std::string(w.testing),
                                        std::string("NILS ARKAND"),
                                        std::string("OONA PRESK"),
                                        std::string("TAVI RUN"),
                                        std::string(""),
                                        std::string(w.special),
                                        std::string("EVERY PILOT"),
                                        std::string("WHO DEFENDED"),
                                        std::string("THE FOUR BASES"),
                                        std::string(""),
                                        std::string(w.made),
                                        std::string("(C) 2026"),
                                        std::string(""),
                                        std::string(""),
                                        std::string(w.end)})
            add_line(c, "#" + sprite_text(line.c_str()));
        // Here the flag is true for German too, unlike for the messages file.
        tree.put_text(credits_file(l), c, true);
    }
}

}  // namespace dt
