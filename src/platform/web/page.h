// What the page offers the program (library.js). Times are milliseconds of
// performance.now().
#pragma once

#include <cstdint>

extern "C" {
double vomba_page_now();
double vomba_page_wall();
// Yields to the browser for up to `ms`, or until input arrives; a negative
// `ms` waits for input alone.
void vomba_page_wait(int ms);
// The next queued event: its kind (below) with two values in `v`, or 0.
int vomba_page_event(int* v);
void vomba_page_canvas_size(int* w, int* h);
// Canvas pixels to a CSS pixel.
double vomba_page_pixel_ratio();
// Puts the `n` rectangles (x, y, w, h each) of the w x h RGBA picture at
// `pixels` on the canvas.
void vomba_page_blit(const void* pixels, int w, int h, const int* rects, int n);
void vomba_page_mode(int mode);
void vomba_page_mouse_wanted(int wanted);
void vomba_page_log(const char* line);
int vomba_page_logging();
// Stores the game folder's high-score table in the browser's database.
void vomba_page_save();
// The run has ended with this status.
void vomba_page_ended(int status);
}

namespace vpc::page {

enum Event {
    kNone = 0,
    kKey = 1,     // v[0] a scan-code byte, v[1] the character typed or -1
    kMouse = 2,   // v[0], v[1] pointer motion in 1/256 CSS pixels
    kPause = 3,   // v[0] 1: the clock stops, 0: it runs again
    kResize = 4,  // the canvas changed size
    kClose = 5,   // the page asks the game to end
};

} // namespace vpc::page
