// vomba: the game in a window.
#include <clocale>
#include <csignal>

#include <SDL.h>

#include "frontend/vomba.h"
#include "platform/vpc.h"
#include "platform/window/window.h"

int main(int, char**) {
    std::setlocale(LC_CTYPE, "");

    vpc::WindowBackend backend;
    struct sigaction sa {};
    sa.sa_handler = vpc::WindowBackend::on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    vpc::Machine::get().reset(&backend);
    int status = vpc::Machine::get().run(vomba_main);
    backend.shutdown();
    SDL_Quit();
    return status;
}
