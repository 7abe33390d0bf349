// The mouse driver: motion in mickeys moves a pointer in a virtual
// 640 x 200 space, within the ranges the game sets.
#include "vpc_mouse.h"

#include <algorithm>

#include "console_notes.h"
#include "vpc_machine.h"

namespace vpc {
namespace {

// Coordinates and ranges are signed 16-bit to the driver.
int sword(unsigned short v) { return static_cast<short>(v); }

} // namespace

void tell_mouse_wanted()
{
    State& s = st();
    bool want = s.mouse.up && s.video.mode == 0x13;
    if (want != s.mouse.wanted_told) {
        s.mouse.wanted_told = want;
        s.backend->set_mouse_wanted(want);
    }
}

void mouse_driver(REGS& r)
{
    auto& s = st();
    MouseDriver& d = s.mouse.driver;
    if (!s.backend->has_mouse()) {
        if (r.ax == 0x00) notice_no_mouse();
        r.ax = 0;
        return;
    }
    switch (r.ax) {
    case 0x00:
        d = MouseDriver{};
        r.ax = 0xFFFF;
        r.bx = 2;
        break;
    case 0x03:
        r.bx = 0;
        r.cx = static_cast<unsigned short>(d.mx);
        r.dx = static_cast<unsigned short>(d.my);
        break;
    case 0x04:
        d.mx = std::clamp(sword(r.cx), d.xmin, d.xmax);
        d.my = std::clamp(sword(r.dx), d.ymin, d.ymax);
        break;
    case 0x07:
    case 0x08: {
        int lo = sword(r.cx), hi = sword(r.dx);
        if (lo > hi) std::swap(lo, hi);
        if (r.ax == 0x07) {
            d.xmin = lo;
            d.xmax = hi;
            d.mx = std::clamp(d.mx, lo, hi);
        } else {
            d.ymin = lo;
            d.ymax = hi;
            d.my = std::clamp(d.my, lo, hi);
        }
        break;
    }
    case 0x0F:
        // A ratio of 0 would divide by zero: such a call is ignored.
        if (r.cx) d.ratio_x = r.cx;
        if (r.dx) d.ratio_y = r.dx;
        break;
    default: break;
    }
    s.mouse.up = true;
}

void Machine::mouse_motion(int dx, int dy)
{
    std::uint64_t p = input_stamp();
    if (InputTap* tap = st().tap) tap->mouse_motion(p, dx, dy);
    MouseDriver& d = st().mouse.driver;
    // Whole virtual pixels move the pointer; the rest waits for more motion.
    d.rem_x += static_cast<long>(dx) * 8;
    long step_x = d.rem_x / d.ratio_x;
    d.rem_x -= step_x * d.ratio_x;
    d.rem_y += static_cast<long>(dy) * 8;
    long step_y = d.rem_y / d.ratio_y;
    d.rem_y -= step_y * d.ratio_y;
    d.mx = static_cast<int>(std::clamp<long>(d.mx + step_x, d.xmin, d.xmax));
    d.my = static_cast<int>(std::clamp<long>(d.my + step_y, d.ymin, d.ymax));
}

} // namespace vpc
