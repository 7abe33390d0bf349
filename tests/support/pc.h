// What test code running as the game's program does most often through the
// platform interface: switch the video mode and wait for a retrace.
#pragma once

#include "dos.h"

namespace vomba::testing {

// Int 10h function 0: 0x13 the 320 x 200 graphics mode, 3 text.
inline void set_video_mode(int mode)
{
    REGS r;
    r.ax = static_cast<unsigned short>(mode);
    int86(0x10, &r, &r);
}

// The start of the next retrace, waited for as the game does: first out of
// any retrace in progress, then into the next.
inline void wait_retrace()
{
    while (inportb(0x3DA) & 8) {}
    while (!(inportb(0x3DA) & 8)) {}
}

} // namespace vomba::testing
