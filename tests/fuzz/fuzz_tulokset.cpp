// Arbitrary bytes as the high-score file: the screen draws it, a game end
// reads it and writes it back, and what comes back is always well formed.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz_common.h"
#include "peli.h"
#include "tulokset.h"
#include "kuva.h"

static bool well_formed(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line.back() != '\r') return false;
        line.pop_back();
        std::size_t sep = line.find("   ");
        if (sep == std::string::npos || sep == 0) return false;
        char* end = nullptr;
        std::strtoll(line.c_str(), &end, 10);
        if (end != line.c_str() + sep) return false;
        std::string name = line.substr(sep + 3);
        if (name.size() > 10) return false;
        for (char c : name)
            if (c == '\r' || c == '\n' || c == '\0') return false;
        ++lines;
    }
    return lines == 5 && !text.empty() && text.back() == '\n';
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::scratch();
    static auto frame = std::make_unique<unsigned char[]>(64000);
    static auto font = std::make_unique<unsigned char[]>(64000);
    kakpus = frame.get();
    kirjpus = font.get();

    fuzz::write_file("VMB.DAT", data, size);
    fuzz::run([] { tulostaulu(); });  // ends at its key wait: no key comes

    fuzz::write_file("VMB.DAT", data, size);
    pisteet = INT_MIN;  // never qualifies, so no name is asked
    fuzz::run([] { pelinloppu(); });
    std::ifstream in("VMB.DAT", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!well_formed(text.str())) std::abort();
    return 0;
}
