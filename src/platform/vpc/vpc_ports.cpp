// The I/O ports and the device that answers each.
#include "dos.h"
#include "vpc_machine.h"

// Reading 0x3DA twice within one retrace phase waits for the next edge, so polling loops advance
// the clock.
unsigned char inportb(unsigned short port)
{
    switch (port) {
    case 0x3DA: return vpc::read_retrace();
    case 0x60: return vpc::st().keyboard.port60;
    default: return 0xFF;
    }
}

void outportb(unsigned short port, unsigned char value)
{
    switch (port) {
    case 0x3C8: vpc::dac_write_index(value); break;
    // Each third byte moves the index on, wrapping from 255 to 0.
    case 0x3C9: vpc::dac_write_data(value); break;
    case 0x20: vpc::pic_command(value); break;
    default: break;
    }
}
