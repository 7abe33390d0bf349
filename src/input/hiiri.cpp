// The mouse as the paddle's column.
#include "hiiri.h"

#include "dos.h"

static void hiirikutsu(unsigned short ax, unsigned short cx, unsigned short dx) {
    REGS r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    int86(0x33, &r, &r);
}

int alustahiiri() {
    REGS r;
    r.ax = 0;
    int86(0x33, &r, &r);
    if (r.ax == 0)
        return 0;
    // The driver counts half pixels in mode 13h: 18..278 is columns 9..139,
    // and the pointer is pinned to the paddle's row.
    hiirikutsu(4, 130, 182);
    hiirikutsu(7, 18, 278);
    hiirikutsu(8, 182, 183);
    hiirikutsu(0x0F, 2, 1);
    return 1;
}

int luehiiri() {
    REGS r;
    r.ax = 3;
    int86(0x33, &r, &r);
    int x = static_cast<unsigned short>(r.cx) / 2;
    if (x > 139)
        return 139;
    if (x <= 8)
        return 9;
    return x;
}
