// vomba: the game in a window.
#include <clocale>
#include <cstdio>

#include <SDL.h>

#include "vomba.h"
#include "home.h"
#include "notice.h"
#include "vpc.h"
#include "window.h"

int main(int, char**) {
    std::setlocale(LC_CTYPE, "");
    vpc::WindowBackend backend;
    if (std::string problem; !backend.connect(problem)) {
        std::fprintf(stderr, "vomba: %s; vomba-headless plays without one\n", problem.c_str());
        return 1;
    }
    vpc::GameFolder folder = vpc::enter_game_folder();
    if (!folder.problem.empty()) std::fprintf(stderr, "vomba: %s\n", folder.problem.c_str());

    vpc::WindowBackend::catch_signals();

    vpc::Machine::get().reset(&backend);
    int status = vpc::Machine::get().run(vomba_main);
    // Started without a terminal, the player would never see why it ended.
    vpc::show_fatal_notice(status, [](const std::string& text) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vomba", text.c_str(), nullptr);
    });
    backend.shutdown();
    SDL_Quit();
    return status;
}
