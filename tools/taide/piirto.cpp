/*
 * Draws text, panels and gradients with Cairo and turns the finished canvas into palette indices.
 * A caller makes a Kangas, draws on its context with the free functions, then calls kuvaksi, which
 * passes each pixel it keeps through lahin. Text comes in as ISO 8859-1, is converted to UTF-8 and
 * uses whichever face was selected last, so valitse has to run before anything is measured or
 * traced. Typefaces open on first use into tables shared by these functions, and siivoa releases
 * them once no canvas is left.
 */
#include "piirto.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace taide {

namespace {

const char* const TIEDOSTOT[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
};

FT_Library kirjasto = nullptr;
FT_Face kasvot[4] = {};
cairo_font_face_t* cairokasvot[4] = {};

// Opens a face the first time it is asked for and returns the cached one after that. The enum
// value indexes all three tables, so the order of Fontti has to match TIEDOSTOT. Cairo only
// borrows the FT_Face, which is why kasvot holds it until siivoa. A face that cannot be opened
// ends the program.
cairo_font_face_t* kasvo(Fontti f) {
    if (!kirjasto && FT_Init_FreeType(&kirjasto) != 0) {
        std::fprintf(stderr, "vomba-taide: FreeType does not start\n");
        std::exit(1);
    }
    if (!cairokasvot[f]) {
        if (FT_New_Face(kirjasto, TIEDOSTOT[f], 0, &kasvot[f]) != 0) {
            std::fprintf(stderr, "vomba-taide: cannot open %s (install fonts-dejavu-core)\n", TIEDOSTOT[f]);
            std::exit(1);
        }
        cairokasvot[f] = cairo_ft_font_face_create_for_ft_face(kasvot[f], 0);
    }
    return cairokasvot[f];
}

std::string utf8(const std::string& latin1) {
    std::string u;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            u += static_cast<char>(c);
        } else {
            // Two bytes cover everything from 0x80 to 0xFF: 0xC4 becomes 0xC3 0x84.
            u += static_cast<char>(0xC0 | (c >> 6));
            u += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return u;
}

constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

}  // namespace

Kangas::Kangas(int w, int h) : w_(w), h_(h) {
    pinta_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr_ = cairo_create(pinta_);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr_, o);
    cairo_font_options_destroy(o);
}

Kangas::~Kangas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(pinta_);
}

Kuva Kangas::kuvaksi(bool lapinakyva, int varina) const {
    cairo_surface_flush(pinta_);
    const unsigned char* data = cairo_image_surface_get_data(pinta_);
    int stride = cairo_image_surface_get_stride(pinta_);
    Kuva k(w_, h_);
    for (int y = 0; y < h_; y++) {
        // The stride counts bytes and may exceed 4 * w_, so the row is found before the cast to
        // 32-bit pixels.
        const auto* rivi = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < w_; x++) {
            std::uint32_t p = rivi[x];
            int a = static_cast<int>(p >> 24);
            int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                b = static_cast<int>(p & 0xFF);
            if (lapinakyva) {
                // Skipping here also keeps a zero alpha out of the divisions below. With a = 200,
                // a stored red of 100 becomes (25500 + 100) / 200 = 128.
                if (a < 128) continue;
                // Back from premultiplied to the colour itself.
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            if (varina) {
                // The matrix holds 0 to 15, so a varina of 10 shifts by -10 to 8. All three
                // channels move together, which changes brightness rather than tint.
                int d = (BAYER[y & 3][x & 3] - 8) * varina / 8;
                r = std::clamp(r + d, 0, 255);
                g = std::clamp(g + d, 0, 255);
                b = std::clamp(b + d, 0, 255);
            }
            // lahin never returns 0, so black that was drawn stays distinct from a transparent
            // pixel.
            k.at(x, y) = lahin(r, g, b);
        }
    }
    return k;
}

void valitse(cairo_t* cr, Fontti f, double koko_y, double koko_x) {
    cairo_set_font_face(cr, kasvo(f));
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, koko_x > 0 ? koko_x : koko_y, koko_y);
    cairo_set_font_matrix(cr, &m);
}

double leveys(cairo_t* cr, const std::string& latin1) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, utf8(latin1).c_str(), &e);
    return e.x_advance;
}

void polku(cairo_t* cr, double x, double y, const std::string& latin1) {
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, utf8(latin1).c_str());
}

void vari(cairo_t* cr, int indeksi, double peitto) {
    const Vari& v = paletti()[indeksi];
    cairo_set_source_rgba(cr, widen_dac(v.r) / 255.0, widen_dac(v.g) / 255.0, widen_dac(v.b) / 255.0, peitto);
}

// The caller owns the returned pattern and has to destroy it. Beyond y0 and y1 the end colours
// simply continue.
cairo_pattern_t* liuku(int ylla, int alla, double y0, double y1) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    const Vari& a = paletti()[ylla];
    const Vari& b = paletti()[alla];
    cairo_pattern_add_color_stop_rgb(p, 0, widen_dac(a.r) / 255.0, widen_dac(a.g) / 255.0, widen_dac(a.b) / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 1, widen_dac(b.r) / 255.0, widen_dac(b.g) / 255.0, widen_dac(b.b) / 255.0);
    return p;
}

double kirjoita(cairo_t* cr, const Teksti& t, double x, double y, const std::string& latin1) {
    valitse(cr, t.fontti, t.koko);
    double lev = leveys(cr, latin1);
    cairo_save(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (t.varjo_dx != 0 || t.varjo_dy != 0) {
        cairo_new_path(cr);
        polku(cr, x + t.varjo_dx, y + t.varjo_dy, latin1);
        vari(cr, t.varjo);
        cairo_set_line_width(cr, t.reunapaksuus);
        cairo_fill_preserve(cr);
        if (t.reunapaksuus > 0) cairo_stroke(cr);
        cairo_new_path(cr);
    }
    polku(cr, x, y, latin1);
    // Half the outline falls inside the letter and the face is then filled over it, so a width of
    // 2 shows about one pixel. Stroking after the fill would eat into the face.
    if (t.reunapaksuus > 0) {
        vari(cr, t.reuna);
        cairo_set_line_width(cr, t.reunapaksuus);
        cairo_stroke_preserve(cr);
    }
    cairo_pattern_t* p = liuku(t.ylla, t.alla, y - t.koko * 0.75, y);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
    return lev;
}

void keskita(cairo_t* cr, const Teksti& t, double x, double y, const std::string& latin1) {
    // leveys measures in the current face, so the selection must come before it, although kirjoita
    // selects again.
    valitse(cr, t.fontti, t.koko);
    kirjoita(cr, t, x - leveys(cr, latin1) / 2, y, latin1);
}

void pyorea(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Without a new sub-path Cairo would draw a line from the current point to the first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(cr);
}

void paneeli(cairo_t* cr, double x, double y, double w, double h, int pinta, int valo, int varjo, double peitto) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, w, h);
    vari(cr, pinta, peitto);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    vari(cr, valo);
    // The half-pixel offsets centre a line of width 1 on a pixel row or column; on whole
    // coordinates it would blur over two.
    cairo_move_to(cr, x + 0.5, y + h - 0.5);
    cairo_line_to(cr, x + 0.5, y + 0.5);
    cairo_line_to(cr, x + w - 0.5, y + 0.5);
    cairo_stroke(cr);
    vari(cr, varjo);
    cairo_move_to(cr, x + w - 0.5, y + 1);
    cairo_line_to(cr, x + w - 0.5, y + h - 0.5);
    cairo_line_to(cr, x + 1, y + h - 0.5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The order matters: Cairo's faces and caches may still refer to the FreeType faces, and those
// belong to the library. Every Kangas must be gone before this runs, since resetting Cairo's
// static data requires that no Cairo object is in use.
void siivoa() {
    for (int f = 0; f < 4; f++) {
        if (cairokasvot[f]) cairo_font_face_destroy(cairokasvot[f]);
        cairokasvot[f] = nullptr;
    }
    cairo_debug_reset_static_data();
    for (int f = 0; f < 4; f++) {
        if (kasvot[f]) FT_Done_Face(kasvot[f]);
        kasvot[f] = nullptr;
    }
    if (kirjasto) FT_Done_FreeType(kirjasto);
    kirjasto = nullptr;
}

}  // namespace taide

namespace taide {

// Unlike leveys, this gives the ink box, whose x_bearing tells how far the ink starts from the
// origin.
cairo_text_extents_t laajuus(cairo_t* cr, const std::string& latin1) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, utf8(latin1).c_str(), &e);
    return e;
}

}  // namespace taide
