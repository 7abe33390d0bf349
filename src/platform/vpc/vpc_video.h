// The VGA card: the mode, the colour registers (DAC), video memory, the
// frames shown and the retrace bit.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "dos.h"
#include "textscreen.h"
#include "vpc.h"

namespace vpc {

struct Video {
    // As the BIOS leaves it after setting text mode at power-on.
    Video();

    int mode = 3;
    std::uint8_t dac[768] = {};
    int dac_index = 0;
    int dac_component = 0;
    // Written since the last frame took the colours.
    bool dac_written = true;
    // Video memory is the frame shown: every write shows at once. The mode
    // switch clears it, but what was shown stays until the next frame.
    Frame shown = {};
    bool vram_cleared = false;
    // Rows of the last frame shown that may differ from the frame before.
    std::bitset<kHeight> rows_changed;
    std::uint64_t frames = 0;
    TextFrame text = {};
    GraphicsCursor cursor;  // the teletype's on the graphics screen

    // Palette writes are logged as one line per run of writes.
    bool palette_pending = false;
    int palette_start = 0;
    unsigned palette_writes = 0;

    // Retrace: the phase (2 * period + in-retrace ? 0 : 1) of the last read.
    bool retrace_read = false;
    std::uint64_t retrace_phase = 0;
};

// Port 0x3DA: bit 3 while the retrace lasts.
unsigned char read_retrace();
// Ports 0x3C8 (write index) and 0x3C9 (data).
void dac_write_index(unsigned char value);
void dac_write_data(unsigned char value);
// Writes the log line of a run of palette writes, if one is pending.
void flush_palette_log();

// Interrupt 10h.
int video_bios(REGS& r);

// Console text onto the screen of the current mode: the text screen, or
// video memory at the teletype's cursor (shown at once).
void console_to_screen(const std::string& text);

// The FNV-1a hash that the frame log line carries.
unsigned long long frame_hash(const unsigned char* pixels, const unsigned char* rgb);

} // namespace vpc
