// The program's entry: the SDL back end, then WinMain with the instance, the command line (the
// arguments joined by spaces; none is interpreted) and the normal show state.
#include <string>

#include "game/shell/shell.h"
#include "platform/pl_sdl.h"

namespace {
char g_instance_token;  // the program's instance handle: any address that stays for the run
}

int main(int argc, char **argv) {
    pl::install_sdl();
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    return WinMain(&g_instance_token, nullptr, command_line.c_str(), pl::sw::shownormal);
}
