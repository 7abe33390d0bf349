// The message box: on X a small window of our own, so that it fits the
// screen, is placed on it and ends on the signals that end the game.
#include "message_box.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace vpc {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest start of `word` that fits in `width` (one character at the
// least), ending after a '/' when one is there to end at.
std::size_t fitting_part(std::string_view word, int width, const std::function<int(std::string_view)>& measure)
{
    std::size_t best = 0, after_slash = 0;
    for (std::size_t i = 1; i <= word.size(); ++i) {
        if (i < word.size() && continuation(word[i])) continue;
        if (measure(word.substr(0, i)) > width) break;
        best = i;
        if (word[i - 1] == '/' && i < word.size()) after_slash = i;
    }
    if (after_slash) return after_slash;
    if (best) return best;
    std::size_t one = 1;
    while (one < word.size() && continuation(word[one])) ++one;
    return one;
}

volatile sig_atomic_t g_status = 1;

void end_now(int) { ::_exit(g_status); }

// From here on the three signals that end a run end the program with
// `status` at once.
void end_on_signals(int status)
{
    g_status = status;
    struct sigaction sa {};
    sa.sa_handler = end_now;
    sigemptyset(&sa.sa_mask);
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(sig, &sa, nullptr);
        sigaddset(&set, sig);
    }
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// The core fonts speak ISO 8859-1; what is beyond it shows as '?'.
std::string latin1(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        bool whole = n > 0 && i + n <= utf8.size();
        for (std::size_t k = 1; whole && k < n; ++k) whole = continuation(utf8[i + k]);
        if (!whole) {
            // Not UTF-8: the byte as it is.
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        unsigned cp = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
        i += n;
    }
    return out;
}

constexpr int kMargin = 24;   // between the box and the screen's edges
constexpr int kPad = 16;      // inside the box
constexpr int kWidest = 640;  // wider lines read badly

int ignore_errors(Display*, XErrorEvent*) { return 0; }

// The display gone (its server ended, the session over): nothing to show
// the box on, and the program ends with the message's status.
int display_lost(Display*) { ::_exit(g_status); }

// The box on `d` (closed here); false when there is no font to draw with.
bool x_box(Display* d, const std::string& text)
{
    auto old_handler = XSetErrorHandler(ignore_errors);
    auto old_io_handler = XSetIOErrorHandler(display_lost);
    XFontStruct* font = nullptr;
    for (const char* name : {"-*-helvetica-medium-r-normal--*-120-*-*-p-*-iso8859-1",
                             "-*-*-medium-r-normal--*-120-*-*-*-*-iso8859-1", "fixed"}) {
        font = XLoadQueryFont(d, name);
        if (font) break;
    }
    if (!font) {
        XSetErrorHandler(old_handler);
        XSetIOErrorHandler(old_io_handler);
        XCloseDisplay(d);
        return false;
    }
    auto measure = [&](std::string_view s) {
        std::string l = latin1(s);
        return XTextWidth(font, l.data(), static_cast<int>(l.size()));
    };

    int screen = DefaultScreen(d);
    int sw = DisplayWidth(d, screen), sh = DisplayHeight(d, screen);
    int line_h = font->ascent + font->descent + 2;
    int room = std::max(1, std::min(kWidest, sw - 2 * kMargin - 2 * kPad));
    std::vector<std::string> lines = wrap_lines(text, room, measure);
    const char* ok = "OK";
    int bw = std::max(80, measure(ok) + 2 * kPad), bh = line_h + 12;
    // A message taller than the screen keeps its end, where the error is.
    int most = std::max(1, (sh - 2 * kMargin - 3 * kPad - bh) / line_h);
    if (static_cast<int>(lines.size()) > most) {
        lines.erase(lines.begin(), lines.end() - (most - 1));
        lines.insert(lines.begin(), "...");
    }
    int text_w = 0;
    for (const std::string& l : lines) text_w = std::max(text_w, measure(l));
    int w = std::max(text_w, bw) + 2 * kPad;
    int h = kPad + static_cast<int>(lines.size()) * line_h + kPad + bh + kPad;
    int x = std::max(0, (sw - w) / 2), y = std::max(0, (sh - h) / 2);

    unsigned long black = BlackPixel(d, screen), white = WhitePixel(d, screen), grey = white;
    XColor c{};
    if (XParseColor(d, DefaultColormap(d, screen), "#e8e8e8", &c) && XAllocColor(d, DefaultColormap(d, screen), &c))
        grey = c.pixel;
    Window win = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                     0, black, grey);
    XSizeHints* size = XAllocSizeHints();
    size->flags = USPosition | PPosition | PSize | PMinSize | PMaxSize;
    size->x = x;
    size->y = y;
    size->width = size->min_width = size->max_width = w;
    size->height = size->min_height = size->max_height = h;
    XClassHint* cls = XAllocClassHint();
    cls->res_name = const_cast<char*>("vomba");
    cls->res_class = const_cast<char*>("Vomba");
    char title[] = "Vomba";
    char* titles[] = {title};
    XTextProperty name{};
    XStringListToTextProperty(titles, 1, &name);
    XSetWMProperties(d, win, &name, &name, nullptr, 0, size, nullptr, cls);
    XFree(name.value);
    XFree(size);
    XFree(cls);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XChangeProperty(d, win, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), 5);
    Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(d, win, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dialog), 1);
    Atom close = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, win, &close, 1);
    XSelectInput(d, win, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    GC gc = XCreateGC(d, win, 0, nullptr);
    XSetFont(d, gc, font->fid);
    XMapRaised(d, win);

    const int bx = (w - bw) / 2, by = h - kPad - bh;
    auto draw = [&] {
        XSetForeground(d, gc, grey);
        XFillRectangle(d, win, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSetForeground(d, gc, black);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string l = latin1(lines[i]);
            XDrawString(d, win, gc, kPad, kPad + font->ascent + static_cast<int>(i) * line_h, l.data(),
                        static_cast<int>(l.size()));
        }
        XSetForeground(d, gc, white);
        XFillRectangle(d, win, gc, bx, by, static_cast<unsigned>(bw), static_cast<unsigned>(bh));
        XSetForeground(d, gc, black);
        XDrawRectangle(d, win, gc, bx, by, static_cast<unsigned>(bw - 1), static_cast<unsigned>(bh - 1));
        XDrawString(d, win, gc, bx + (bw - measure(ok)) / 2, by + (bh + font->ascent - font->descent) / 2, ok, 2);
        XFlush(d);
    };
    for (bool done = false; !done;) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
        case Expose:
            if (e.xexpose.count == 0) draw();
            break;
        case MapNotify:
            // Answered from the keyboard too, where no window manager gives
            // it the focus.
            XSetInputFocus(d, win, RevertToPointerRoot, CurrentTime);
            break;
        case KeyPress: {
            KeySym k = XLookupKeysym(&e.xkey, 0);
            done = k == XK_Return || k == XK_KP_Enter || k == XK_Escape || k == XK_space;
            break;
        }
        case ButtonRelease:
            done = e.xbutton.x >= bx && e.xbutton.x < bx + bw && e.xbutton.y >= by && e.xbutton.y < by + bh;
            break;
        case ClientMessage:
            done = static_cast<Atom>(e.xclient.data.l[0]) == close;
            break;
        case DestroyNotify:
            done = true;
            break;
        default:
            break;
        }
    }
    XFreeGC(d, gc);
    XDestroyWindow(d, win);
    XFreeFont(d, font);
    XSync(d, False);
    XSetErrorHandler(old_handler);
    XSetIOErrorHandler(old_io_handler);
    XCloseDisplay(d);
    return true;
}

} // namespace

std::vector<std::string> wrap_lines(const std::string& text, int width,
                                    const std::function<int(std::string_view)>& measure)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        std::string_view para(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
        if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
        std::string line;
        bool started = false;  // `line` holds a word (an empty one too)
        for (std::size_t at = 0; at <= para.size();) {
            std::size_t space = std::min(para.find(' ', at), para.size());
            std::string_view word = para.substr(at, space - at);
            at = space + 1;
            if (started) {
                std::string joined = line + " " + std::string(word);
                if (measure(joined) <= width) {
                    line = std::move(joined);
                    continue;
                }
                out.push_back(line);
            }
            // A word too wide for a line of its own goes in parts.
            while (measure(word) > width) {
                std::size_t n = fitting_part(word, width, measure);
                if (n >= word.size()) break;  // one character, wider still
                out.emplace_back(word.substr(0, n));
                word.remove_prefix(n);
            }
            line = std::string(word);
            started = true;
        }
        out.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

MessageBox::MessageBox(std::string text, int status)
    : text_(std::move(text)), status_(status), display_(XOpenDisplay(nullptr))
{
}

MessageBox::~MessageBox()
{
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

void MessageBox::show()
{
    std::fflush(stdout);
    std::fflush(stderr);
    end_on_signals(status_);
    if (display_) {
        Display* d = static_cast<Display*>(display_);
        display_ = nullptr;
        if (x_box(d, text_)) return;
    }
    // Elsewhere SDL's own, with the lines broken as a terminal would.
    std::string wrapped;
    for (const std::string& l : wrap_lines(text_, 72, [](std::string_view s) {
             return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return !continuation(c); }));
         }))
        wrapped += (wrapped.empty() ? "" : "\n") + l;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vomba", wrapped.c_str(), nullptr);
}

} // namespace vpc
