// The keyboard: bytes from the controller raise vector 9; the BIOS handler
// there turns them into character codes in its buffer, which getch reads.
#include "vpc_keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "dos.h"
#include "console_notes.h"
#include "vpc_machine.h"

namespace vpc {
namespace {

// US layout, scan codes 0x00-0x39: without and with Shift.
const char kPlain[] =
    "\0\x1b" "1234567890-=\b\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
const char kShifted[] =
    "\0\x1b" "!@#$%^&*()_+\b\t"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";
static_assert(sizeof kPlain == 0x3A + 1 && sizeof kShifted == 0x3A + 1);

bool is_letter_key(std::uint8_t scan)
{
    return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
           (scan >= 0x2C && scan <= 0x32);
}

void bios_put(std::uint8_t ch, std::uint8_t scan)
{
    Keyboard& k = st().keyboard;
    if (k.bios_count == kBiosSlots) {
        log_line(format("bios buffer full, key %02x dropped", scan));
        return;
    }
    k.bios[(k.bios_head + k.bios_count) % kBiosSlots] = {ch, scan};
    ++k.bios_count;
}

// The character a make code types by the machine's own table, or -1 for
// a key that puts nothing into the buffer.
int table_char(std::uint8_t scan, bool extended)
{
    Keyboard& k = st().keyboard;
    bool shift = k.lshift || k.rshift;
    if (extended) {
        if (scan == 0x1C) return 13;    // keypad Enter
        if (scan == 0x35) return '/';   // keypad slash
        if (scan >= 0x5B && scan <= 0x5D) return -1;  // system keys
        return 0;
    }
    if (scan >= 0x47 && scan <= 0x53) {
        static const char pad[] = "789-456+1230.";
        char c = pad[scan - 0x47];
        if (c == '-' || c == '+') return c;
        return k.num != shift ? c : 0;
    }
    if (scan > 0x39) return 0;  // function keys and the rest
    char c = shift ? kShifted[scan] : kPlain[scan];
    if (is_letter_key(scan)) {
        if (k.caps) c = shift ? kPlain[scan] : kShifted[scan];
        if (k.ctrl) return kPlain[scan] & 0x1F;
    }
    if (c == 0) return 0;
    if (k.alt) return 0;
    return static_cast<unsigned char>(c);
}

void bios_keyboard_handler()
{
    Keyboard& k = st().keyboard;
    std::uint8_t byte = inportb(0x60);
    int given = k.key_ch;
    k.key_ch = -1;
    outportb(0x20, 0x20);

    if (k.e1_skip > 0) {  // the rest of the Pause sequence
        --k.e1_skip;
        return;
    }
    if (byte == 0xE0) {
        k.e0 = true;
        return;
    }
    if (byte == 0xE1) {
        k.e1_skip = 5;
        return;
    }
    bool extended = k.e0;
    k.e0 = false;
    bool make = (byte & 0x80) == 0;
    std::uint8_t scan = byte & 0x7F;

    switch (scan) {
    case 0x2A:
    case 0x36:
        if (extended) return;  // the keyboard's own fake shifts
        (scan == 0x2A ? k.lshift : k.rshift) = make;
        return;
    case 0x1D: k.ctrl = make; return;
    case 0x38: k.alt = make && !extended; return;  // AltGr types through the OS text
    case 0x3A: if (make) k.caps = !k.caps; return;
    case 0x45: if (make && !extended) k.num = !k.num; return;
    case 0x46: return;
    default: break;
    }
    if (!make) return;

    int ch = given >= 0 && given <= 255 ? given : table_char(scan, extended);
    if (ch < 0) return;
    bios_put(static_cast<std::uint8_t>(ch), scan);
}

int terminal_key()
{
    if (!::isatty(STDIN_FILENO)) return 13;
    termios saved;
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return 13;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char c = 13;
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return n == 1 ? c : 13;
}

// The terminal, raw, for as long as a key wait in text mode looks at it.
class TerminalKeys {
public:
    explicit TerminalKeys(bool wanted)
    {
        if (!wanted || !::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~TerminalKeys()
    {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    // A byte typed there (Enter as 13), or -1.
    int poll()
    {
        if (!active_) return -1;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        unsigned char c;
        if (::poll(&p, 1, 0) != 1 || ::read(STDIN_FILENO, &c, 1) != 1) return -1;
        return c == '\n' ? 13 : c;
    }

private:
    termios saved_{};
    bool active_ = false;
};

// A key that ends a wait has answered whatever message stood on the screen.
int answered(int key)
{
    notice_key_read();
    return key;
}

} // namespace

unsigned long bios_address()
{
    return reinterpret_cast<unsigned long>(&bios_keyboard_handler);
}

void Machine::key_byte(std::uint8_t byte, int ch)
{
    State& s = st();
    std::uint64_t p = input_stamp();
    if (s.tap) s.tap->key_byte(p, byte, ch);
    s.keyboard.port60 = byte;
    s.keyboard.key_ch = ch;
    unsigned long at = s.interrupts.vectors[9].pm_offset;
    if (at == bios_address()) {
        bios_keyboard_handler();
    } else if (Handler handler = wrapped_handler(at)) {
        handler();
    } else {
        log_line(format("vector 9 holds offset=%lx, byte %02x ignored", at, byte));
    }
    s.keyboard.key_ch = -1;
}

} // namespace vpc

// --- BIOS key read -----------------------------------------------------------------

int getch()
{
    auto& s = vpc::st();
    vpc::Keyboard& k = s.keyboard;
    vpc::run_teardown_hook();
    if (k.pending_scan >= 0) {
        int scan = k.pending_scan;
        k.pending_scan = -1;
        return scan;
    }
    bool text = s.video.mode != 0x13;
    if (text && !s.backend->text_keys()) return vpc::answered(vpc::terminal_key());
    // In text mode the player may type to the screen or to the terminal.
    vpc::TerminalKeys terminal(text);
    while (k.bios_count == 0) {
        if (int c = terminal.poll(); c >= 0) return vpc::answered(c);
        // Inside the close handler nothing more will come: end here
        // rather than wait for ever.
        if (s.process.in_close && s.close.load()) dos_exit(0);
        vpc::backend_wait_for_input();
    }
    vpc::BiosKey key = k.bios[k.bios_head];
    k.bios_head = (k.bios_head + 1) % vpc::kBiosSlots;
    --k.bios_count;
    if (key.ch == 0) k.pending_scan = key.scan;
    return vpc::answered(key.ch);
}
