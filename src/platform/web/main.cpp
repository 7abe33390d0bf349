// The game in a web page. The page has put the pictures and the player's
// high-score table into /game before this starts.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "vomba.h"
#include "vpc.h"
#include "page.h"
#include "settings.h"
#include "web.h"

int main() {
    if (::chdir("/game") != 0) std::perror("/game");
    vpc::WebBackend backend;
    // The page's settings, read as the window reads its file.
    std::string text(vpc::kSettingsMaxBytes, '\0');
    int n = vomba_page_settings(text.data(), static_cast<int>(text.size()));
    if (n > static_cast<int>(text.size())) {
        std::fprintf(stderr, "vomba: the page's settings are larger than %zu bytes; not read\n", vpc::kSettingsMaxBytes);
        n = 0;
    }
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    backend.use_settings(vpc::parse_settings(text, "settings", [](const std::string& line) {
        std::fprintf(stderr, "vomba: %s\n", line.c_str());
    }));
    vpc::Machine::get().reset(&backend);
    int status = vpc::Machine::get().run(vomba_main);
    // The page shows console text by lines; the banner has no line end.
    std::fputc('\n', stdout);
    std::fflush(stdout);
    vomba_page_ended(status);
    return status;
}
