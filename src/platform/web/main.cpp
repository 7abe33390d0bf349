// The game in a web page. The page has put the pictures and the player's
// high-score table into /game before this starts.
#include <unistd.h>

#include <cstdio>

#include "vomba.h"
#include "vpc.h"
#include "page.h"
#include "web.h"

int main() {
    if (::chdir("/game") != 0) std::perror("/game");
    vpc::WebBackend backend;
    vpc::Machine::get().reset(&backend);
    int status = vpc::Machine::get().run(vomba_main);
    // The page shows console text by lines; the banner has no line end.
    std::fputc('\n', stdout);
    std::fflush(stdout);
    vomba_page_ended(status);
    return status;
}
