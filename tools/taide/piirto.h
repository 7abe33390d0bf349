// Drawing with Cairo and a DejaVu typeface, then mapping to the palette.
#pragma once

#include <cairo.h>

#include <string>

#include "taidekuva.h"
#include "paletti.h"

namespace taide {

enum Fontti { SANS, SANS_BOLD, KAPEA_BOLD, SERIF_BOLD };

// A Cairo surface of w x h that ends up as palette indices.
class Kangas {
public:
    Kangas(int w, int h);
    ~Kangas();
    Kangas(const Kangas&) = delete;
    Kangas& operator=(const Kangas&) = delete;

    cairo_t* cr() const { return cr_; }
    // Pixels below half cover become colour 0 when `lapinakyva`; otherwise
    // the surface is taken over black. `varina` spreads gradients with an
    // ordered dither of that many 8-bit steps.
    Kuva kuvaksi(bool lapinakyva, int varina = 0) const;

private:
    int w_, h_;
    cairo_surface_t* pinta_;
    cairo_t* cr_;
};

// Selects a typeface at a pixel size (x and y scale may differ).
void valitse(cairo_t* cr, Fontti f, double koko_y, double koko_x = 0);
// The text's advance width in the selected face; the text is ISO 8859-1.
double leveys(cairo_t* cr, const std::string& latin1);
// The text's ink extents in the selected face.
cairo_text_extents_t laajuus(cairo_t* cr, const std::string& latin1);
// Adds the text's outline to the path with its baseline starting at (x, y).
void polku(cairo_t* cr, double x, double y, const std::string& latin1);

// A colour of the palette for Cairo, with an optional cover.
void vari(cairo_t* cr, int indeksi, double peitto = 1.0);
// A vertical gradient between two palette colours over y0..y1.
cairo_pattern_t* liuku(int ylla, int alla, double y0, double y1);

// Text lit from above: a shadow, a dark outline and a gradient face.
struct Teksti {
    Fontti fontti = SANS_BOLD;
    double koko = 14;
    int ylla = savy(KULTA, 15), alla = savy(ORANSSI, 9);  // face gradient
    int reuna = savy(RUSKEA, 1);                           // outline
    double reunapaksuus = 2.0;
    int varjo = savy(YO, 0);
    double varjo_dx = 1.5, varjo_dy = 1.5;
};
// Draws at baseline (x, y); returns the advance width.
double kirjoita(cairo_t* cr, const Teksti& t, double x, double y, const std::string& latin1);
// The same, centred on x.
void keskita(cairo_t* cr, const Teksti& t, double x, double y, const std::string& latin1);

// A rounded rectangle path.
void pyorea(cairo_t* cr, double x, double y, double w, double h, double r);
// A bevelled panel: face colour with a light upper-left and dark lower-right rim.
void paneeli(cairo_t* cr, double x, double y, double w, double h, int pinta, int valo, int varjo,
             double peitto = 1.0);

// Frees the typefaces and Cairo's caches at the end of the run.
void siivoa();

}  // namespace taide
