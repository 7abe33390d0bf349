// The full-screen pictures: menus, help, info, high scores, name entry
// and the play background.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kuvat.h"
#include "paletti.h"
#include "piirto.h"

namespace taide {

namespace {

// A fixed little generator, so that the stars fall the same on every run.
struct Arpa {
    std::uint32_t tila;
    // A linear congruential step that relies on unsigned wrap-around modulo 2^32. The low eight
    // bits are dropped because they repeat after short periods in such a generator.
    std::uint32_t seuraava() {
        tila = tila * 1103515245u + 12345u;
        return (tila >> 8) & 0xFFFFFF;
    }
    // The largest draw is 0xFFFFFF, so the result stays below 1 and scaled values never reach
    // their upper limit.
    double luku() { return seuraava() / double(0x1000000); }
};

// Night sky: a deep gradient, faint stars and a grid floor running off
// toward the horizon.
void yotausta(cairo_t* cr, std::uint32_t siemen, bool lattia) {
    cairo_pattern_t* p = liuku(savy(YO, 0), savy(YO, 7), 0, 200);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    // Each star takes three draws in a fixed order: x, y, shade. Adding or removing a draw in the
    // loop moves all the stars after the first.
    Arpa a{siemen};
    for (int i = 0; i < 90; i++) {
        double x = a.luku() * 320, y = a.luku() * (lattia ? 140 : 200);
        // The shade runs from 6 to 15, so even the faintest star stands out from the gradient.
        int s = 6 + static_cast<int>(a.luku() * 10);
        vari(cr, savy(TERAS, std::min(s, 15)), 0.9);
        // Rounding down to whole pixels keeps a star one solid dot instead of smearing it over its
        // neighbours.
        cairo_rectangle(cr, std::floor(x), std::floor(y), 1, 1);
        cairo_fill(cr);
    }
    if (!lattia) return;
    const double horisontti = 140;
    cairo_pattern_t* m = liuku(savy(VIOLETTI, 2), savy(YO, 1), horisontti, 200);
    cairo_set_source(cr, m);
    cairo_rectangle(cr, 0, horisontti, 320, 60);
    cairo_fill(cr);
    cairo_pattern_destroy(m);
    cairo_set_line_width(cr, 1);
    // The lines spread from 6 pixels apart at the horizon to 60 at the foot, as if they met a
    // little above the horizon at x = 160. The outer ones leave the screen: i = 12 runs from x 232
    // to 880.
    for (int i = -12; i <= 12; i++) {
        vari(cr, savy(VIOLETTI, 8), 0.55);
        cairo_move_to(cr, 160 + i * 6, horisontti);
        cairo_line_to(cr, 160 + i * 60, 200);
        cairo_stroke(cr);
    }
    for (int j = 0; j < 8; j++) {
        // Squaring the step widens the gaps toward the viewer: j = 1 lands on row 141, j = 4 on
        // 155 and j = 7 on 186. The cover rises along with it, from 0.3 to 0.65.
        double y = horisontti + 60 * std::pow(j / 8.0, 2.0) + 0.5;
        vari(cr, savy(VIOLETTI, 8), 0.3 + 0.05 * j);
        cairo_move_to(cr, 0, std::floor(y) + 0.5);
        cairo_line_to(cr, 320, std::floor(y) + 0.5);
        cairo_stroke(cr);
    }
    // Drawn last, so that the bright horizon covers the tops of the fan and the first cross line,
    // which shares its row.
    vari(cr, savy(MAGENTA, 11), 0.8);
    cairo_move_to(cr, 0, horisontti + 0.5);
    cairo_line_to(cr, 320, horisontti + 0.5);
    cairo_stroke(cr);
}

// The game's name in big letters, in fire.
void logo(cairo_t* cr, double x, double y, double koko) {
    Teksti t;
    t.fontti = SERIF_BOLD;
    t.koko = koko;
    t.ylla = savy(TULI, 15);
    t.alla = savy(TULI, 5);
    t.reuna = savy(VIINI, 1);
    t.reunapaksuus = 3;
    t.varjo = savy(YO, 0);
    t.varjo_dx = 3;
    t.varjo_dy = 3;
    keskita(cr, t, x, y, "VOMBA");
}

// Callers take this as a starting point and adjust the copy: small headings narrow the outline to
// 1.5 so that it does not swamp the letters.
Teksti otsikko(double koko) {
    Teksti t;
    t.koko = koko;
    t.ylla = savy(KULTA, 15);
    t.alla = savy(ORANSSI, 9);
    t.reuna = savy(RUSKEA, 1);
    t.reunapaksuus = 2;
    t.varjo_dx = 2;
    t.varjo_dy = 2;
    return t;
}

Teksti nappi() {
    Teksti t;
    t.koko = 14;
    t.ylla = savy(HARMAA, 15);
    t.alla = savy(TAIVAS, 10);
    t.reuna = savy(YO, 0);
    t.reunapaksuus = 2;
    t.varjo_dx = 1.5;
    t.varjo_dy = 1.5;
    return t;
}

// Plain body text, light on the dark panels.
void leipa(cairo_t* cr, double x, double y, const std::string& s, int c = savy(HARMAA, 14), double koko = 9.5,
           Fontti f = SANS) {
    valitse(cr, f, koko);
    // Anything left in the path would be filled with the shadow. The fill then empties the path,
    // so the second copy starts clean, one pixel up and to the left.
    cairo_new_path(cr);
    polku(cr, x + 1, y + 1, s);
    vari(cr, savy(YO, 0));
    cairo_fill(cr);
    polku(cr, x, y, s);
    vari(cr, c);
    cairo_fill(cr);
}

// A dark glassy panel with a bright rim.
void lasi(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    // The cover of 0.82 lets stars and floor shimmer through. The outer rim is 2 wide and centred
    // on the edge, so it reaches one pixel outside the given box; the inner line starts one pixel
    // further in than the outer rim ends.
    pyorea(cr, x, y, w, h, 6);
    vari(cr, savy(YO, 1), 0.82);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    vari(cr, savy(SININEN, 9));
    cairo_stroke(cr);
    pyorea(cr, x + 2.5, y + 2.5, w - 5, h - 5, 4.5);
    cairo_set_line_width(cr, 1);
    vari(cr, savy(SININEN, 4));
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The line at the foot of a screen that says which keys do what: large
// and light enough to read in a 320 x 200 window.
void vihje(cairo_t* cr, double y, const std::string& s) {
    // Must select the same face and size that leipa is given below, or the measured width would
    // not match the drawn text. Rounding starts the line on a whole pixel.
    valitse(cr, SANS, 8.5);
    leipa(cr, std::round(160 - leveys(cr, s) / 2), y, s, savy(HARMAA, 14), 8.5);
}

// Taken over black without transparency, with a dither of 10 to break up the bands that long
// gradients would show in so few shades.
Kuva valmis(Kangas& k) { return k.kuvaksi(false, 10); }

}  // namespace

Kuva paavalikko() {
    Kangas k(320, 200);
    cairo_t* cr = k.cr();
    yotausta(cr, 1, true);
    logo(cr, 160, 47, 46);
    lasi(cr, 46, 57, 228, 131);
    // The labels' middles stand at the cursor's y + 3; the cursor is at x 60.
    const char* nimet[6] = {"UUSI PELI", "OHJAUS", "ENN\xC4TYKSET", "TIETOJA", "OHJEET", "LOPETA"};
    Teksti t = nappi();
    for (int i = 0; i < 6; i++) {
        // Here 65 + 21 * i is the cursor's row and the baseline sits 5 under the middle, about
        // half the height of a 14-pixel capital. The first label gets baseline 73 and the last
        // 178, inside the panel that ends at 188.
        double keski = 65 + 21 * i + 3;
        kirjoita(cr, t, 73, keski + 5, nimet[i]);
    }
    vihje(cr, 197, "Nuolet valitsevat, Enter hyv\xE4ksyy");
    return valmis(k);
}

Kuva ohjausvalikko() {
    Kangas k(320, 200);
    cairo_t* cr = k.cr();
    yotausta(cr, 2, true);
    keskita(cr, otsikko(28), 160, 44, "OHJAUS");
    lasi(cr, 56, 76, 208, 70);
    Teksti t = nappi();
    // The same offsets as in the main menu, for rows 91 and 117: the baselines fall on 99 and 125.
    kirjoita(cr, t, 82, 91 + 3 + 5, "N\xC4PP\xC4IMIST\xD6");
    kirjoita(cr, t, 82, 117 + 3 + 5, "HIIRI");
    leipa(cr, 70, 170, "Valitse, mill\xE4 mailaa ohjataan.", savy(TERAS, 12));
    vihje(cr, 190, "Enter hyv\xE4ksyy, Esc: n\xE4pp\xE4imist\xF6");
    return valmis(k);
}

Kuva ohjeet() {
    Kangas k(320, 200);
    cairo_t* cr = k.cr();
    yotausta(cr, 3, false);
    keskita(cr, otsikko(24), 160, 28, "OHJEET");
    lasi(cr, 10, 36, 300, 158);
    const int kulta = savy(KULTA, 14);
    // y moves down as the lines are written, 12 within a section and 17 before a heading. The
    // pictures pasted in at the end use fixed rows, so a change to these steps means moving them
    // too.
    double y = 52;
    leipa(cr, 20, y, "Pid\xE4 pallo pelikent\xE4ll\xE4 mailalla ja riko kaikki", savy(HARMAA, 15));
    leipa(cr, 20, y += 12, "palikat. Kymmenen kentt\xE4\xE4, kolme el\xE4m\xE4\xE4.", savy(HARMAA, 15));
    leipa(cr, 20, y += 17, "OHJAUS", kulta, 9.5, SANS_BOLD);
    leipa(cr, 50, y += 12, "Vasen ja oikea nuoli liikuttavat mailaa.");
    leipa(cr, 50, y += 12, "Hiirell\xE4 pelatessa maila seuraa hiirt\xE4.");
    leipa(cr, 50, y += 12, "Esc lopettaa pelin kesken.");
    leipa(cr, 20, y += 17, "PISTEET", kulta, 9.5, SANS_BOLD);
    leipa(cr, 50, y += 12, "Palikka 20 pistett\xE4, l\xE4p\xE4isty kentt\xE4 100.");
    leipa(cr, 50, y += 12, "Kun el\xE4mi\xE4 on alle kolme, 10000 pistett\xE4");
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // next letter is an e.
    leipa(cr, 50, y += 12, "vaihtuu lis\xE4" "el\xE4m\xE4ksi.");
    vihje(cr, 190, "Paina n\xE4pp\xE4int\xE4 jatkaaksesi");
    // The paddle beside the controls, a brick beside the points.
    Kuva kuva = valmis(k);
    // Copied as indices after the conversion, so the paddle keeps its exact colours without
    // dither. Its corners are colour 0 and are skipped. It fills x 15 to 44 and rows 88 to 92,
    // left of the text that starts at 50 with its baseline on 93.
    Kuva m = maila();
    for (int y = 1; y <= 5; y++)
        for (int x = 1; x <= 30; x++)
            if (m.at(x, y)) kuva.aseta(14 + x, 87 + y, m.at(x, y));
    // A brick has no empty pixels, so no test is needed. It covers rows 139 to 145, next to the
    // line whose baseline is 146.
    Kuva p = palikat(1);
    for (int y = 1; y <= 7; y++)
        for (int x = 1; x <= 15; x++) kuva.aseta(28 + x, 138 + y, p.at(x, y));
    return kuva;
}

Kuva tietoja() {
    Kangas k(320, 200);
    cairo_t* cr = k.cr();
    yotausta(cr, 4, false);
    logo(cr, 160, 44, 36);
    lasi(cr, 20, 54, 280, 132);
    Teksti t = otsikko(15);
    keskita(cr, t, 160, 76, "Vomba 1.0");
    double y = 96;
    leipa(cr, 34, y, "Tiilenrikkoja VGA-n\xE4yt\xF6lle: 320 x 200 pistett\xE4,", savy(HARMAA, 15));
    leipa(cr, 34, y += 12, "256 v\xE4ri\xE4 ja kymmenen erilaista kentt\xE4\xE4.", savy(HARMAA, 15));
    leipa(cr, 34, y += 19, "OHJELMOINTI JA GRAFIIKKA", savy(KULTA, 14), 9.5, SANS_BOLD);
    leipa(cr, 34, y += 12, "Vomba-ty\xF6ryhm\xE4");
    leipa(cr, 34, y += 17, "Enn\xE4tykset tallentuvat tiedostoon VMB.DAT.");
    leipa(cr, 34, y += 12, "Jaa peli\xE4 vapaasti yst\xE4villesi!");
    vihje(cr, 196, "Paina n\xE4pp\xE4int\xE4 jatkaaksesi");
    return valmis(k);
}

Kuva ennatykset() {
    Kangas k(320, 200);
    cairo_t* cr = k.cr();
    yotausta(cr, 5, false);
    keskita(cr, otsikko(26), 160, 36, "ENN\xC4TYKSET");
    // The hint stands above the panel on this screen, because the panel takes up the rows down to
    // the foot.
    vihje(cr, 54, "Paina n\xE4pp\xE4int\xE4 jatkaaksesi");
    // The lines are drawn from (80, 70), 25 apart: twenty glyphs end their
    // ink at column 318 and the fifth line at row 194, so the panel's rim
    // runs just outside that, within the screen.
    pyorea(cr, 44.5, 62.5, 275, 136, 5);
    // Full cover, unlike lasi, so no star shows between the letters of the table.
    vari(cr, savy(YO, 1));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    vari(cr, savy(SININEN, 9));
    cairo_stroke(cr);
    Teksti t = otsikko(14);
    t.reunapaksuus = 1.5;
    // The baselines run 88, 113, 138, 163, 188. The numbers start at x 52, left of the lines that
    // begin at 80.
    for (int i = 0; i < 5; i++) kirjoita(cr, t, 52, 70 + 25 * i + 18, std::to_string(i + 1) + ".");
    return valmis(k);
}

Kuva nimenkysely() {
    Kangas k(320, 200);
    cairo_t* cr = k.cr();
    yotausta(cr, 6, true);
    keskita(cr, otsikko(24), 160, 40, "UUSI ENN\xC4TYS!");
    leipa(cr, 86, 70, "Kirjoita nimesi ja paina Enter:", savy(HARMAA, 15));
    // Ten glyphs of 12 x 25 from (85, 100).
    cairo_rectangle(cr, 80, 95, 130, 35);
    // The box leaves 5 pixels around the name: 10 * 12 + 10 = 130 wide and 25 + 10 = 35 high. The
    // frame below is 2 wide and centred one pixel outside, so it touches the box without covering
    // it.
    vari(cr, savy(YO, 1));
    cairo_fill(cr);
    cairo_set_line_width(cr, 2);
    vari(cr, savy(SININEN, 9));
    cairo_rectangle(cr, 79, 94, 132, 37);
    cairo_stroke(cr);
    return valmis(k);
}

Kuva pelitausta() {
    Kangas k(320, 200);
    cairo_t* cr = k.cr();
    // The field: the ball keeps to x 7..167 and y 4 down; the walls stand
    // outside that, where it turns.
    cairo_pattern_t* p = liuku(savy(YO, 1), savy(YO, 5), 0, 200);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_set_line_width(cr, 1);
    // All the grid lines gather in one path and are stroked once. Stroked one by one at a cover of
    // 0.4, they would show brighter dots where they cross.
    vari(cr, savy(YO, 6), 0.4);
    for (int x = 7 + 16; x < 168; x += 16) {
        cairo_move_to(cr, x + 0.5, 4);
        cairo_line_to(cr, x + 0.5, 190);
    }
    for (int y = 4 + 16; y < 190; y += 16) {
        cairo_move_to(cr, 7, y + 0.5);
        cairo_line_to(cr, 168, y + 0.5);
    }
    cairo_stroke(cr);
    // A tray under the paddle row for the spare balls.
    cairo_rectangle(cr, 7, 191, 161, 9);
    vari(cr, savy(YO, 0));
    cairo_fill(cr);
    vari(cr, savy(SININEN, 7));
    cairo_move_to(cr, 7, 190.5);
    cairo_line_to(cr, 168, 190.5);
    cairo_stroke(cr);

    // Metal walls: left 0..6, right 168..175, ceiling 0..3.
    auto seina = [&](double x, double y, double w, double h, bool pysty) {
        // The gradient runs across the thickness of the wall, and its four stops, dark, bright,
        // middle and darkest, make it look rounded.
        cairo_pattern_t* m = pysty ? cairo_pattern_create_linear(x, 0, x + w, 0) : cairo_pattern_create_linear(0, y, 0, y + h);
        const int s[4] = {savy(TERAS, 6), savy(TERAS, 14), savy(TERAS, 9), savy(TERAS, 3)};
        for (int i = 0; i < 4; i++) {
            const Vari& v = paletti()[s[i]];
            cairo_pattern_add_color_stop_rgb(m, i / 3.0, widen_dac(v.r) / 255.0, widen_dac(v.g) / 255.0,
                                             widen_dac(v.b) / 255.0);
        }
        cairo_set_source(cr, m);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        cairo_pattern_destroy(m);
    };
    seina(0, 0, 7, 200, true);
    seina(168, 0, 8, 200, true);
    // The ceiling comes last and covers the top four rows of both side walls. Its width is 7 + 161
    // + 8 = 176, which is where the right panel starts.
    seina(0, 0, 176, 4, false);

    // The panel on the right.
    cairo_pattern_t* q = liuku(savy(VIOLETTI, 3), savy(YO, 2), 0, 200);
    cairo_set_source(cr, q);
    cairo_rectangle(cr, 176, 0, 144, 200);
    cairo_fill(cr);
    cairo_pattern_destroy(q);
    logo(cr, 248, 36, 28);
    Teksti t = otsikko(10);
    t.reunapaksuus = 1.5;
    t.varjo_dx = t.varjo_dy = 1;
    kirjoita(cr, t, 184, 66, "KENTT\xC4");
    kirjoita(cr, t, 184, 96, "PISTEET");
    // Sign at (250, 53) 28 x 17 and up to four digits at (250, 80).
    paneeli(cr, 248, 51, 32, 21, savy(YO, 0), savy(VIOLETTI, 2), savy(VIOLETTI, 10));
    // Light and dark are swapped here and in the box above, so both look sunken; the help panel
    // below has them the usual way and looks raised. The size leaves 2 pixels around four digits:
    // 4 * 12 + 4 = 52 by 25 + 4 = 29.
    paneeli(cr, 248, 78, 52, 29, savy(YO, 0), savy(VIOLETTI, 2), savy(VIOLETTI, 10));
    paneeli(cr, 184, 150, 128, 42, savy(YO, 1), savy(VIOLETTI, 9), savy(YO, 0));
    leipa(cr, 188, 165, "Nuolet tai hiiri: maila", savy(TERAS, 13), 8.5);
    leipa(cr, 188, 181, "Esc: lopetus", savy(TERAS, 13), 8.5);
    return valmis(k);
}

}  // namespace taide
