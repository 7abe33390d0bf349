// Prints "hiirtä löydy" the way the game prints its messages.
#include "dos.h"

int main()
{
    cprintf("hiirt\xE4 l\xF6ydy");
    return 0;
}
