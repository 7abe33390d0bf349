// An 8-bit picture in palette indices, and writing it as a PCX file (the
// generator's own; the game's pictures are src/graphics/kuva.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace taide {

struct Kuva {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;

    Kuva() = default;
    Kuva(int leveys, int korkeus) : w(leveys), h(korkeus), px(static_cast<std::size_t>(leveys) * korkeus, 0) {}
    std::uint8_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
    std::uint8_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
    void aseta(int x, int y, int c) {
        if (x >= 0 && y >= 0 && x < w && y < h) at(x, y) = static_cast<std::uint8_t>(c);
    }
    // Copies another picture in at (x, y); its colour 0 is left out.
    void liita(const Kuva& k, int x, int y);
};

// The whole file: header, run-length rows, 0x0C and the game palette.
std::vector<std::uint8_t> pcx(const Kuva& k);

// Writes the bytes under a temporary name first, so that a reader never
// sees half a file. Returns false on failure.
bool kirjoita(const std::string& polku, const std::vector<std::uint8_t>& tavut);

}  // namespace taide
