// The interrupt vectors, the wrappers that the DPMI host hands out for
// them, the interrupt controller's end-of-interrupt, and the dispatch of
// software interrupts.
#pragma once

#include <cstdint>

#include "dos.h"

namespace vpc {

using Handler = void (*)();

struct Wrapper {
    Handler handler;
    unsigned long number;  // counted from the last reset, for the log
};

// At power-on every vector is empty but 9, which holds the BIOS keyboard
// handler.
struct Interrupts {
    _go32_dpmi_seginfo vectors[256] = {};
    unsigned long wrapper_count = 0;
    std::uint64_t eoi = 0;  // 0x20 written to port 0x20
    Interrupts();
};

// The handler behind a wrapper's address, or null when none is there.
Handler wrapped_handler(unsigned long at);

// Port 0x20, the interrupt controller's command.
void pic_command(unsigned char value);

} // namespace vpc
