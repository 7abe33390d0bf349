// The VGA card: the colour registers, the retrace bit, the mode switch of
// the video BIOS and video memory shown at once.
#include "vpc_video.h"

#include <algorithm>
#include <cstring>

#include "console_notes.h"
#include "vga_dac.h"
#include "vga_palette.h"
#include "vpc_machine.h"

namespace vpc {
namespace {

// The BIOS loads its default colours at every mode set.
void load_bios_palette(Video& v)
{
    std::memcpy(v.dac, default_palette().data(), sizeof v.dac);
    v.dac_written = true;
    v.dac_index = 0;
    v.dac_component = 0;
}

// Video memory is the frame shown, written in place. The clearing of a
// mode switch waits for the next write, so that what was shown stays on
// the screen until then; it changes every row.
std::uint8_t* video_memory(Video& v)
{
    if (v.vram_cleared) {
        std::memset(v.shown.pixels, 0, sizeof v.shown.pixels);
        v.rows_changed.set();
        v.vram_cleared = false;
    }
    return v.shown.pixels;
}

// Video memory as it is now, shown through the colour registers.
void show_vram()
{
    State& s = st();
    Video& v = s.video;
    if (v.dac_written) {
        for (int i = 0; i < 768; ++i) v.shown.rgb[i] = widen_dac(v.dac[i]);
        v.dac_written = false;
    }
    ++v.frames;
    s.backend->present(v.shown);
    if (s.tap) s.tap->frame_shown(v.frames, v.shown);
    if (s.backend->logging())
        log_line(format("frame %llu hash=%016llx", static_cast<unsigned long long>(v.frames),
                        frame_hash(v.shown.pixels, v.shown.rgb)));
}

// The text screen through the first 16 colour registers.
void show_text()
{
    State& s = st();
    for (int i = 0; i < 48; ++i) s.video.text.rgb[i] = widen_dac(s.video.dac[i]);
    s.backend->present_text(s.video.text);
}

} // namespace

Video::Video() { load_bios_palette(*this); }

void flush_palette_log()
{
    State& s = st();
    if (!s.video.palette_pending) return;
    s.video.palette_pending = false;
    if (!s.backend->logging()) return;
    s.backend->log(format("palette index=%d writes=%u", s.video.palette_start, s.video.palette_writes));
}

unsigned char read_retrace()
{
    State& s = st();
    Video& v = s.video;
    std::uint64_t t = machine_now();
    std::uint64_t p = period_at(t);
    bool in = t - period_start(p) < kRetraceNs;
    std::uint64_t phase = 2 * p + (in ? 0 : 1);
    if (v.retrace_read && phase == v.retrace_phase) {
        // Nothing would change before the next edge: let time pass to it.
        std::uint64_t edge = in ? period_start(p) + kRetraceNs : period_start(p + 1);
        backend_wait_until(edge);
        // A backend that returned early (closing) still moves this clock on,
        // so no wait loop can spin.
        s.clock.floor = std::max(s.clock.floor, edge);
        // The phase after the one seen, however late the wake: a wake past
        // the short retrace would otherwise skip a whole period. Later
        // reads take the clock's phase again, so a long stall is caught up.
        phase = v.retrace_phase + 1;
        in = phase % 2 == 0;
    }
    v.retrace_read = true;
    v.retrace_phase = phase;
    return in ? 0x08 : 0x00;
}

void dac_write_index(unsigned char value)
{
    Video& v = st().video;
    flush_palette_log();
    v.dac_index = value;
    v.dac_component = 0;
    v.palette_pending = true;
    v.palette_start = value;
    v.palette_writes = 0;
}

void dac_write_data(unsigned char value)
{
    Video& v = st().video;
    if (!v.palette_pending) {
        v.palette_pending = true;
        v.palette_start = v.dac_index;
        v.palette_writes = 0;
    }
    ++v.palette_writes;
    v.dac[v.dac_index * 3 + v.dac_component] = value & 63;
    v.dac_written = true;
    if (++v.dac_component == 3) {
        v.dac_component = 0;
        v.dac_index = (v.dac_index + 1) & 255;
    }
}

int video_bios(REGS& r)
{
    auto& s = st();
    int ah = r.ax >> 8, al = r.ax & 0xFF;
    if (ah != 0 || (al != 0x13 && al != 3)) {
        log_line(format("int10 ax=%04x ignored", r.ax));
        return r.ax;
    }
    Video& v = s.video;
    v.mode = al;
    load_bios_palette(v);
    if (al == 0x13) {
        v.vram_cleared = true;
        v.cursor = {};
        notice_graphics();
    } else {
        v.text.screen.clear();
    }
    s.backend->set_mode(al);
    log_line(format("mode %d", al));
    if (al == 3) show_text();
    tell_mouse_wanted();
    return r.ax;
}

void console_to_screen(const std::string& text)
{
    State& s = st();
    if (!s.backend) return;  // no machine yet: nothing to show it on
    Video& v = s.video;
    if (v.mode == 3) {
        v.text.screen.write(text);
        show_text();
    } else {
        // The BIOS draws in white, colour 15, over what is there.
        v.rows_changed.set();
        write_graphics(video_memory(v), v.cursor, text, 15);
        show_vram();
    }
}

unsigned long long frame_hash(const unsigned char* pixels, const unsigned char* rgb)
{
    unsigned long long h = 0xcbf29ce484222325ull;
    for (int i = 0; i < kPixels; ++i) h = (h ^ pixels[i]) * 0x100000001b3ull;
    for (int i = 0; i < 768; ++i) h = (h ^ rgb[i]) * 0x100000001b3ull;
    return h;
}

} // namespace vpc

// --- Video memory ----------------------------------------------------------------

void _dosmemputl(const void* src, int longs, unsigned long addr)
{
    vpc::Video& v = vpc::st().video;
    v.rows_changed.reset();
    std::uint8_t* vram = vpc::video_memory(v);
    if (src && longs > 0) {
        // Only the part that lands inside the 64000 bytes is copied, row by
        // row, and a row is marked where its bytes changed.
        unsigned long long begin = addr, end = addr + 4ull * static_cast<unsigned>(longs);
        unsigned long long lo = std::max<unsigned long long>(begin, 0xA0000ull);
        unsigned long long hi = std::min<unsigned long long>(end, 0xA0000ull + vpc::kPixels);
        if (lo < hi) {
            const unsigned char* from = static_cast<const unsigned char*>(src) + (lo - begin);
            std::size_t at = static_cast<std::size_t>(lo - 0xA0000ull), last = static_cast<std::size_t>(hi - 0xA0000ull);
            constexpr std::size_t kBlock = 4 * vpc::kWidth;
            while (at < last) {
                // Most rows hold still: four whole ones that do are passed
                // with one comparison; else they go row by row.
                std::size_t stop = std::min<std::size_t>((at / vpc::kWidth + 1) * vpc::kWidth, last);
                if (at % vpc::kWidth == 0 && last - at >= kBlock) {
                    if (std::memcmp(vram + at, from, kBlock) == 0) {
                        from += kBlock;
                        at += kBlock;
                        continue;
                    }
                    stop = at + kBlock;
                }
                while (at < stop) {
                    std::size_t row = at / vpc::kWidth;
                    std::size_t n = std::min<std::size_t>((row + 1) * vpc::kWidth, stop) - at;
                    if (std::memcmp(vram + at, from, n) != 0) {
                        std::memcpy(vram + at, from, n);
                        v.rows_changed.set(row);
                    }
                    from += n;
                    at += n;
                }
            }
        }
    }
    vpc::show_vram();
}
