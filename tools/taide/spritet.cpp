// The sprite sheets: bricks, paddle, ball, cursor, level signs and font.
#include <algorithm>
#include <cmath>
#include <string>

#include "kuvat.h"
#include "paletti.h"
#include "piirto.h"

namespace taide {

namespace {

int rajaa(int s) { return std::clamp(s, 1, 15); }

// How a brick's frame is lit: `kirkkaus` lifts the whole face, `kiilto`
// is the place (x + y) of a glint that crosses it, or far off for none.
struct Valo {
    int kirkkaus = 0;
    int kiilto = -100;
};

// A bevelled brick of w x h at (ox, oy): light top and left rims, dark
// bottom and right rims, a face that darkens downward.
void tiili(Kuva& k, int ox, int oy, int w, int h, int ramppi, Valo v = {}) {
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int s;
            bool ylin = y == 0, alin = y == h - 1, vasen = x == 0, oikea = x == w - 1;
            if (ylin && vasen) s = 15;
            else if (alin && oikea) s = 2;
            else if (ylin && oikea) s = 9;
            else if (alin && vasen) s = 6;
            else if (ylin) s = 14;
            else if (vasen) s = 12;
            else if (alin) s = 3;
            else if (oikea) s = 5;
            else {
                // Face: a bright line under the rim, then a gentle fall.
                int sisa = h - 2;
                s = y == 1 ? 12 : 11 - ((y - 1) * 4 + sisa / 2) / sisa;
                s += v.kirkkaus;
            }
            int d = std::abs(x + y - v.kiilto);
            if (!ylin && !alin && !vasen && !oikea) {
                if (d == 0) s = 15;
                else if (d == 1) s += 3;
            } else if (d <= 1) {
                s += 1;
            }
            k.aseta(ox + x, oy + y, savy(ramppi, rajaa(s)));
        }
    }
}

// A small round stud, lit from the upper left.
void niitti(Kuva& k, int x, int y, int ramppi) {
    k.aseta(x, y, savy(ramppi, 15));
    k.aseta(x + 1, y, savy(ramppi, 9));
    k.aseta(x, y + 1, savy(ramppi, 8));
    k.aseta(x + 1, y + 1, savy(ramppi, 3));
}

// One sheet of `n` frames of w x h, origin (1, 1), one column between frames.
Kuva arkki(int leveys, int w, int h, int n, int ramppi, auto valo, auto lisa) {
    Kuva k(leveys, h + 2);
    for (int f = 0; f < n; f++) {
        int ox = 1 + f * (w + 1);
        tiili(k, ox, 1, w, h, ramppi, valo(f));
        lisa(k, ox, 1, f);
    }
    return k;
}

auto tyhja = [](Kuva&, int, int, int) {};
auto tasainen = [](int) { return Valo{}; };

}  // namespace

Kuva palikat(int taso) {
    switch (taso) {
    case 1:
        return arkki(18, 15, 7, 1, PUNAINEN, tasainen, tyhja);
    case 2:
        // Orange with a groove along the middle.
        return arkki(18, 15, 7, 1, ORANSSI, tasainen, [](Kuva& k, int ox, int oy, int) {
            for (int x = 3; x <= 11; x++) {
                k.aseta(ox + x, oy + 3, savy(ORANSSI, 5));
                k.aseta(ox + x, oy + 4, savy(ORANSSI, 12));
            }
        });
    case 3:
        // Green with a stud at each end.
        return arkki(18, 15, 7, 1, VIHREA, tasainen, [](Kuva& k, int ox, int oy, int) {
            niitti(k, ox + 2, oy + 2, VIHREA);
            niitti(k, ox + 11, oy + 2, VIHREA);
        });
    case 4:
        // Blue, a glint travels across in sixteen steps.
        return arkki(258, 15, 7, 16, SININEN, [](int f) { return Valo{0, -4 + f * 27 / 15}; }, tyhja);
    case 5: {
        // Tall gold block: a raised inner panel with a diamond.
        Kuva k(18, 15);
        tiili(k, 1, 1, 15, 13, KULTA);
        for (int y = 3; y <= 11; y++)
            for (int x = 3; x <= 13; x++) {
                int s = (y == 3 || x == 3) ? 5 : (y == 11 || x == 13) ? 13 : 10;
                k.aseta(1 + x, 1 + y, savy(KULTA, s));
            }
        for (int y = -3; y <= 3; y++)
            for (int x = -3; x <= 3; x++)
                if (std::abs(x) + std::abs(y) <= 3) {
                    int s = (x + y < 0) ? 15 : (x + y == 0 ? 12 : 7);
                    k.aseta(1 + 8 + x, 1 + 7 + y, savy(TULI, s));
                }
        return k;
    }
    case 6:
        // Violet, the face breathes light in four steps.
        return arkki(66, 15, 7, 4, VIOLETTI, [](int f) { return Valo{(f == 2) ? 3 : (f % 2), -100}; }, tyhja);
    case 7:
        // Teal with three lamps that light in turn.
        return arkki(66, 15, 7, 4, TURKOOSI, tasainen, [](Kuva& k, int ox, int oy, int f) {
            for (int i = 0; i < 3; i++) {
                bool palaa = i == f;
                k.aseta(ox + 3 + 4 * i, oy + 3, palaa ? savy(KULTA, 15) : savy(TURKOOSI, 4));
                k.aseta(ox + 4 + 4 * i, oy + 3, palaa ? savy(KULTA, 12) : savy(TURKOOSI, 5));
            }
        });
    case 8:
        // Steel plates with rivets and a sheen that moves.
        return arkki(74, 17, 7, 4, TERAS, [](int f) { return Valo{0, 2 + f * 5}; }, [](Kuva& k, int ox, int oy, int) {
            niitti(k, ox + 2, oy + 2, TERAS);
            niitti(k, ox + 13, oy + 2, TERAS);
        });
    case 9: {
        // The sheet is as wide as the brick, so the brick's last column
        // comes from the first pixel of the next row.
        Kuva tiilet(8, 7);
        tiili(tiilet, 0, 0, 8, 7, MAGENTA);
        tiilet.aseta(3, 2, savy(MAGENTA, 15));
        tiilet.aseta(4, 3, savy(MAGENTA, 13));
        Kuva k(8, 9);
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 8; x++) {
                int tavu = (1 + y) * 8 + 1 + x;
                k.px[static_cast<std::size_t>(tavu)] = tiilet.at(x, y);
            }
        return k;
    }
    case 10:
        // Long lime bar with lamps that blink in turn.
        return arkki(82, 39, 7, 2, LIMETTI, tasainen, [](Kuva& k, int ox, int oy, int f) {
            for (int i = 0; i < 8; i++) {
                bool palaa = (i % 2) == f;
                int x = ox + 4 + 4 * i;
                k.aseta(x, oy + 3, palaa ? savy(HARMAA, 15) : savy(LIMETTI, 3));
                k.aseta(x + 1, oy + 3, palaa ? savy(KULTA, 14) : savy(LIMETTI, 5));
            }
        });
    }
    return Kuva(18, 9);
}

Kuva maila() {
    Kuva k(320, 7);
    const int teras[5] = {12, 15, 10, 7, 4};
    const int paa[5] = {12, 14, 9, 6, 3};
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 30; x++) {
            bool kulma = (y == 0 || y == 4) && (x == 0 || x == 29);
            if (kulma) continue;
            int c;
            if (x < 4 || x > 25) c = savy(PUNAINEN, paa[y] - (x == 0 || x == 29 ? 2 : 0));
            else if (x == 4 || x == 25) c = savy(TERAS, 2);
            else c = savy(TERAS, teras[y]);
            k.aseta(1 + x, 1 + y, c);
        }
    // A light strip in the middle of the grip.
    for (int x = 11; x <= 18; x++) k.aseta(1 + x, 1 + 2, savy(TAIVAS, x == 11 || x == 18 ? 11 : 14));
    return k;
}

Kuva pallo() {
    Kuva k(320, 7);
    // The highlight goes round the ball, one quarter per frame.
    const int kx[4] = {1, 3, 3, 1};
    const int ky[4] = {1, 1, 3, 3};
    for (int f = 0; f < 4; f++) {
        int ox = 1 + f * 6;
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 5; x++) {
                if ((x == 0 || x == 4) && (y == 0 || y == 4)) continue;
                double nx = (x - 2) / 2.6, ny = (y - 2) / 2.6;
                double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
                double l = std::max(0.0, (-0.5 * nx - 0.6 * ny + 0.62 * nz) / 0.99);
                // Near white all over, so that it stands out from the navy field.
                int s = rajaa(static_cast<int>(std::lround(8 + 5 * l)));
                int c = savy(HARMAA, s);
                if (x == kx[f] && y == ky[f]) c = savy(HARMAA, 15);
                k.aseta(ox + x, 1 + y, c);
            }
    }
    return k;
}

Kuva osoitin() {
    Kuva k(8, 9);
    const int leveys[7] = {2, 4, 5, 6, 5, 4, 2};
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < leveys[y]; x++) {
            int s;
            bool reuna = x == leveys[y] - 1;
            if (y < 3) s = reuna ? 15 : 13;
            else if (y == 3) s = 15;
            else s = reuna ? 6 : 9;
            k.aseta(1 + x, 1 + y, savy(KULTA, s));
        }
    return k;
}

Kuva nimikyltit() {
    // Each level's sign in the colours of its bricks.
    const int ramppi[10] = {PUNAINEN, ORANSSI, VIHREA, SININEN, KULTA, VIOLETTI, TURKOOSI, TERAS, MAGENTA, LIMETTI};
    Kuva k(320, 19);
    for (int n = 0; n < 10; n++) {
        int ox = 1 + n * 29;
        tiili(k, ox, 1, 28, 17, ramppi[n], Valo{-3, -100});
        // An inner frame one pixel in.
        for (int x = 2; x <= 25; x++) {
            k.aseta(ox + x, 1 + 2, savy(ramppi[n], 4));
            k.aseta(ox + x, 1 + 14, savy(ramppi[n], 12));
        }
        for (int y = 2; y <= 14; y++) {
            k.aseta(ox + 2, 1 + y, savy(ramppi[n], 4));
            k.aseta(ox + 25, 1 + y, savy(ramppi[n], 12));
        }
        Kangas kangas(28, 17);
        Teksti t;
        t.fontti = SANS_BOLD;
        t.koko = 12;
        t.ylla = savy(HARMAA, 15);
        t.alla = savy(KULTA, 12);
        t.reuna = savy(ramppi[n], 1);
        t.reunapaksuus = 0;
        t.varjo = savy(ramppi[n], 1);
        t.varjo_dx = 1;
        t.varjo_dy = 1;
        keskita(kangas.cr(), t, 13.5, 13, std::to_string(n + 1));
        k.liita(kangas.kuvaksi(true), ox, 1);
    }
    return k;
}

Kuva kirjasin() {
    // Glyphs 0-25 A-Z, 26 nothing, 27-36 the digits, then a few extras
    // that no character selects.
    std::string merkit[64];
    for (int i = 0; i < 26; i++) merkit[i] = std::string(1, static_cast<char>('A' + i));
    for (int i = 0; i < 10; i++) merkit[27 + i] = std::string(1, static_cast<char>('0' + i));
    const char* lisat[] = {"\xC4", "\xD6", "\xC5", "-", ".", ":", "!", "?", ","};
    for (int i = 0; i < 9; i++) merkit[37 + i] = lisat[i];

    Kuva k(1600, 27);
    for (int n = 0; n < 64; n++) {
        if (merkit[n].empty()) continue;
        Kangas kangas(12, 25);
        cairo_t* cr = kangas.cr();
        // Narrow the face until the letter, its weight and its shade fit
        // in 11 columns, leaving the twelfth as the gap to the next.
        // The wide letters (M, W) lose some weight rather than all shape.
        valitse(cr, SANS_BOLD, 21, 19);
        bool levea = laajuus(cr, merkit[n]).width > 14;
        double paksunnos = levea ? 0.3 : 0.9;  // extra stroke around the face, for weight
        double tila = levea ? 10.4 : 9.6;
        double kx = 19;
        for (;;) {
            valitse(cr, SANS_BOLD, 21, kx);
            if (laajuus(cr, merkit[n]).width + paksunnos <= tila || kx < 8) break;
            kx -= 0.25;
        }
        cairo_text_extents_t e = laajuus(cr, merkit[n]);
        double x = std::round((tila + 0.4 - e.width) / 2 - e.x_bearing);
        const double pohja = 20;
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_new_path(cr);
        polku(cr, x + 1, pohja + 1, merkit[n]);
        vari(cr, savy(RUSKEA, 0));
        cairo_set_line_width(cr, paksunnos + 0.6);
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
        polku(cr, x, pohja, merkit[n]);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 5, 0, pohja);
        const int savyt[3] = {savy(KULTA, 15), savy(KULTA, 12), savy(ORANSSI, 10)};
        for (int i = 0; i < 3; i++) {
            const Vari& v = paletti()[savyt[i]];
            cairo_pattern_add_color_stop_rgb(p, i / 2.0, widen_dac(v.r) / 255.0, widen_dac(v.g) / 255.0,
                                             widen_dac(v.b) / 255.0);
        }
        cairo_set_source(cr, p);
        cairo_set_line_width(cr, paksunnos);
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
        cairo_pattern_destroy(p);
        k.liita(kangas.kuvaksi(true), 1 + 13 * n, 1);
    }
    return k;
}

}  // namespace taide
