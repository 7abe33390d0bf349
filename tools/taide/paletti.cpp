#include "paletti.h"

#include <unordered_map>

namespace taide {

namespace {

struct Ankkurit {
    Vari tumma, tays, vaalea;
};

// Each ramp runs from its dark end through its full colour (at 60 %) to a
// light end that leans toward white, like the hand-made ramps of the time.
constexpr Ankkurit RAMPIT[16] = {
    {{0, 0, 0}, {38, 38, 38}, {63, 63, 63}},      // grey
    {{7, 0, 0}, {54, 8, 6}, {63, 48, 42}},        // red
    {{9, 3, 0}, {62, 31, 4}, {63, 56, 38}},       // orange
    {{9, 6, 0}, {58, 46, 6}, {63, 63, 42}},       // gold
    {{0, 7, 2}, {10, 46, 12}, {46, 63, 42}},      // green
    {{0, 7, 7}, {4, 42, 40}, {42, 63, 60}},       // teal
    {{1, 2, 11}, {10, 22, 58}, {44, 52, 63}},     // blue
    {{5, 1, 11}, {34, 14, 56}, {56, 46, 63}},     // violet
    {{9, 0, 6}, {58, 12, 40}, {63, 46, 60}},      // magenta
    {{6, 3, 1}, {36, 20, 8}, {60, 48, 32}},       // brown
    {{3, 4, 7}, {28, 32, 40}, {58, 60, 63}},      // steel
    {{3, 7, 0}, {34, 54, 6}, {54, 63, 38}},       // lime
    {{0, 0, 3}, {7, 10, 27}, {34, 40, 56}},       // night blue
    {{0, 5, 11}, {12, 40, 60}, {46, 60, 63}},     // sky
    {{6, 0, 3}, {38, 6, 20}, {60, 38, 46}},       // wine
    {{4, 0, 0}, {63, 30, 0}, {63, 63, 44}},       // fire
};

int sekoita(int a, int b, int t, int n) { return a + ((b - a) * t + n / 2) / n; }

std::array<Vari, 256> rakenna() {
    std::array<Vari, 256> p{};
    for (int r = 0; r < 16; r++) {
        const Ankkurit& a = RAMPIT[r];
        for (int s = 0; s < 16; s++) {
            Vari v;
            // Shades 0..9 climb to the full colour, 9..15 lighten it.
            if (s <= 9) {
                v = {sekoita(a.tumma.r, a.tays.r, s, 9), sekoita(a.tumma.g, a.tays.g, s, 9),
                     sekoita(a.tumma.b, a.tays.b, s, 9)};
            } else {
                v = {sekoita(a.tays.r, a.vaalea.r, s - 9, 6), sekoita(a.tays.g, a.vaalea.g, s - 9, 6),
                     sekoita(a.tays.b, a.vaalea.b, s - 9, 6)};
            }
            p[16 * r + s] = v;
        }
    }
    // The fire ramp passes through yellow on its way to white.
    for (int s = 10; s < 16; s++) p[16 * TULI + s] = {63, sekoita(34, 63, s - 10, 5), sekoita(0, 44, s - 10, 5)};
    p[0] = {0, 0, 0};
    return p;
}

}  // namespace

const std::array<Vari, 256>& paletti() {
    static const std::array<Vari, 256> p = rakenna();
    return p;
}

std::uint8_t lahin(int r, int g, int b) {
    static std::unordered_map<int, std::uint8_t> muisti;
    int avain = (r << 16) | (g << 8) | b;
    if (auto it = muisti.find(avain); it != muisti.end()) return it->second;
    const auto& p = paletti();
    long paras = -1;
    int valittu = 1;
    for (int i = 1; i < 256; i++) {
        long dr = widen_dac(p[i].r) - r, dg = widen_dac(p[i].g) - g, db = widen_dac(p[i].b) - b;
        // Weighted toward green, as the eye is.
        long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (paras < 0 || d < paras) {
            paras = d;
            valittu = i;
        }
    }
    muisti[avain] = static_cast<std::uint8_t>(valittu);
    return static_cast<std::uint8_t>(valittu);
}

}  // namespace taide
