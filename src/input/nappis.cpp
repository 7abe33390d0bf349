// The key table and the keyboard interrupt handler that fills it.
#include "nappis.h"

#include "dos.h"

volatile unsigned char nappispuskuri[128];

static unsigned char asennettu;
static _go32_dpmi_seginfo alkup;
static _go32_dpmi_seginfo info;

void nappishandleri() {
    unsigned char tavu = inportb(0x60);
    if (tavu & 0x80)
        nappispuskuri[tavu - 128] = 0;
    else
        nappispuskuri[tavu] = 1;
    outportb(0x20, 0x20);
}

int asetanappishandleri() {
    for (int i = 0; i < 128; i++)
        nappispuskuri[i] = 0;
    if (asennettu)
        return 0;

    // No key reaches the BIOS while we hold vector 9, so every key wait and
    // every fatal end must take the handler out first. The platform calls
    // this one hook at the start of each getch and dos_exit; nothing else
    // in the game uses it, so it is ours alone.
    dos_set_teardown_hook([] { poistanappishandleri(); });

    _go32_dpmi_get_protected_mode_interrupt_vector(9, &alkup);
    info.pm_offset = reinterpret_cast<unsigned long>(&nappishandleri);
    info.pm_selector = _my_cs();
    _go32_dpmi_allocate_iret_wrapper(&info);
    _go32_dpmi_set_protected_mode_interrupt_vector(9, &info);
    asennettu = 1;
    return 1;
}

int poistanappishandleri() {
    if (!asennettu)
        return 0;
    _go32_dpmi_set_protected_mode_interrupt_vector(9, &alkup);
    asennettu = 0;
    return 1;
}
