// The mouse driver behind interrupt 33h.
#pragma once

#include "dos.h"

namespace vpc {

// The driver's state after its reset: the pointer in the middle of the
// 640 x 200 space, the full ranges, 8 and 16 mickeys per 8 pixels.
struct MouseDriver {
    int mx = 320, my = 100;
    int xmin = 0, xmax = 639, ymin = 0, ymax = 199;
    int ratio_x = 8, ratio_y = 16;
    long rem_x = 0, rem_y = 0;
};

struct Mouse {
    bool up = false;           // any driver call since the machine's reset
    bool wanted_told = false;  // what the backend was last told
    MouseDriver driver;
};

void mouse_driver(REGS& r);

// Tells the backend when the game starts or stops wanting the mouse.
void tell_mouse_wanted();

} // namespace vpc
