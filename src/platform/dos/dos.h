// The services the game takes from DOS, the DPMI host, the BIOS and the
// VGA card. The game above src/platform/ sees the machine only through
// these calls; what answers them is the virtual PC (vpc.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>

// --- I/O ports -----------------------------------------------------------
// 0x3C8/0x3C9 colour registers, 0x3DA input status (bit 3: retrace),
// 0x60 keyboard data, 0x20 interrupt controller command.
unsigned char inportb(unsigned short port);
void outportb(unsigned short port, unsigned char value);

// --- Software interrupts -------------------------------------------------
// Registers passed to and from a software interrupt. Only the 16-bit
// general registers are used by the game.
struct REGS {
    unsigned short ax = 0, bx = 0, cx = 0, dx = 0;
};

// 0x10: BIOS video, AH = 0 sets the mode in AL (0x13 graphics, 3 text).
// 0x33: mouse driver, function in AX (0, 3, 4, 7, 8, 0x0F).
// Returns out->ax.
int int86(int intno, REGS* in, REGS* out);

// --- Video memory --------------------------------------------------------
// Copies `longs` four-byte words from `src` to linear address `addr`
// (mode 13h video memory starts at 0xA0000). A copy that reaches video
// memory is shown at once.
void _dosmemputl(const void* src, int longs, unsigned long addr);

// --- Protected-mode interrupt vectors (DPMI) ------------------------------
struct _go32_dpmi_seginfo {
    unsigned long size = 0;
    unsigned long pm_offset = 0;      // handler address (or its wrapper)
    unsigned short pm_selector = 0;   // code selector
    unsigned short rm_offset = 0;
    unsigned short rm_segment = 0;
};

int _go32_dpmi_get_protected_mode_interrupt_vector(int vector, _go32_dpmi_seginfo* info);
int _go32_dpmi_set_protected_mode_interrupt_vector(int vector, _go32_dpmi_seginfo* info);
// Wraps the handler at info->pm_offset for interrupt return; on return
// info->pm_offset names the wrapper, which is what the vector must get.
int _go32_dpmi_allocate_iret_wrapper(_go32_dpmi_seginfo* info);
unsigned short _my_cs();

// --- BIOS keyboard -------------------------------------------------------
// Next character code from the BIOS key buffer, no echo; waits while the
// buffer is empty. A key without a character gives 0, then its scan code.
int getch();

// --- Console ---------------------------------------------------------------
// Formatted text to standard output, flushed at once. The text is
// ISO 8859-1; it reaches the terminal in the terminal's character set.
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- Files -----------------------------------------------------------------
// Opens a file of the current directory, the name matched without regard
// to case. Modes: "rb" bytes; "rt" text (CR LF read as LF); "wt" text
// (LF written as CR LF; the old file is replaced only when fclose succeeds).
// Null when the file cannot be opened.
std::FILE* dos_fopen(const char* name, const char* mode);

// --- Memory ----------------------------------------------------------------
// Null when no memory is left.
void* dos_malloc(std::size_t bytes);
void dos_free(void* block);

// --- Clock -----------------------------------------------------------------
// Wall clock, seconds since 1970.
std::time_t dos_time();

// --- Process end -------------------------------------------------------------
// Ends the program with `status` from any depth.
[[noreturn]] void dos_exit(int status);

// Called first by every key wait and every process end, so that nothing
// waits on a key or ends with the game's keyboard handler in place.
void dos_set_teardown_hook(void (*hook)());

// What the program does when the player closes the window (or the process
// gets SIGINT/SIGTERM, or a headless run reaches its end). Called from
// inside a wait; must end the program. Default: dos_exit(0).
void dos_set_close_handler(void (*handler)());
