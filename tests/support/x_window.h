// The game's window on a test's X server, found by its title.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

namespace vomba::testing {

// A connection to the test's X server on which a window gone or not yet
// there is a failed check, not the end of the test program.
inline Display* open_display(const std::string& name)
{
    Display* x = XOpenDisplay(name.c_str());
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return x;
}

// The first shown window titled "Vomba" (or "Vomba - " and a note) below
// `under`, at any depth (a window manager frames it), other than `skip`.
inline Window find_vomba_window(Display* x, Window under, Window skip = 0)
{
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(x, under, &root, &parent, &kids, &n);
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XTextProperty name{};
        XWindowAttributes a;
        if (XGetWMName(x, kids[i], &name) && name.value) {
            std::string title(reinterpret_cast<char*>(name.value), name.nitems);
            bool ours = title == "Vomba" || title.rfind("Vomba - ", 0) == 0;
            if (ours && kids[i] != skip && XGetWindowAttributes(x, kids[i], &a) && a.map_state == IsViewable)
                found = kids[i];
            XFree(name.value);
        }
        if (!found) found = find_vomba_window(x, kids[i], skip);
    }
    if (kids) XFree(kids);
    return found;
}

} // namespace vomba::testing
