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
// Puts the stored high-score table into the game's folder (when the
// browser's database holds one); with `lock`, first takes the lock the
// page's tabs share, held until vomba_page_table_done(). Yields meanwhile.
void vomba_page_table(int lock);
// Stores the folder's table when `written`, then lets go of the lock.
void vomba_page_table_done(int written);
// The run has ended with this status.
void vomba_page_ended(int status);
// The player's settings as the page keeps them (the settings file's text):
// copies at most `size` bytes to `text`, returns how many there are.
int vomba_page_settings(char* text, int size);
// What of the settings the page itself carries out: the picture's size
// (scale_kind 0 fit, 1 a whole multiple `multiple`, 2 whole multiples),
// full screen at start, and the pause key besides Pause (`pause_make` 0:
// none; 0x100 added for 0xE0).
void vomba_page_choices(int scale_kind, int multiple, int fullscreen, int pause_key);
// The pause key (of a pad): the clock stops, or runs again.
void vomba_page_hold();
// The line of the table whose kept game this run is to show (1 to 5), or 0
// to play.
int vomba_page_watch();
// The watched game is to start again once this run has ended, shown from
// frame `frame` on at speed `speed` (an index of the replay's speeds).
void vomba_page_watch_again(int frame, int speed);
// Where this run of a watched game is to be shown from (0: its start),
// and at which speed (left alone when the page has none).
int vomba_page_watch_from(int* speed);
// A line for the player in the page's status.
void vomba_page_say(const char* text);
}

namespace vpc::page {

enum Event {
    kNone = 0,
    kKey = 1,     // v[0] a scan-code byte, v[1] the character typed or -1
    kMouse = 2,   // v[0], v[1] pointer motion in 1/256 CSS pixels
    kPause = 3,   // v[0] 1: the clock stops, 0: it runs again
    kResize = 4,  // the canvas changed size
    kClose = 5,   // the page asks the game to end
    kHostKey = 6, // v[0] a key's make code, 0x100 for 0xE0, 0x200 pressed, 0x400 a repeat; v[1] its character or -1
    kPadButton = 7,  // v[0] pad * 32 + button (PadButton), v[1] 1 pressed, 0 let go
    kPadAxis = 8,    // v[0] pad * 32 + axis (0 across, 1 down), v[1] -32768..32767
    kPadGone = 9,    // v[0] the pad pulled out
    kTouchButton = 10,  // v[0] a PadButton of the page's own buttons, v[1] 1 held, 0 let go
};

} // namespace vpc::page
