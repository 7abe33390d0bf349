// A message in a box of its own, for a player who has no terminal to read
// it on (a game started from a desktop launcher).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vpc {

// The lines of `text` (a '\n' starts a new one) broken at spaces so that
// none is wider than `width` as `measure` counts; a word wider than that
// is broken after a '/' where it can, else where it must.
std::vector<std::string> wrap_lines(const std::string& text, int width,
                                    const std::function<int(std::string_view)>& measure);

// `text` (UTF-8) titled "Vomba" with an OK button, centred on the screen
// and wrapped to fit it.
class MessageBox {
public:
    // Connects to the display at once: made while the game's window is
    // still there, the box is a client of its own beside it.
    MessageBox(std::string text, int status);
    ~MessageBox();
    MessageBox(const MessageBox&) = delete;
    MessageBox& operator=(const MessageBox&) = delete;

    // Shows it (the game's window must be gone by now) and returns once the
    // player has closed it: OK, Enter, Esc, Space or the close button.
    // SIGINT, SIGTERM and SIGHUP end the program there and then with
    // `status`, so whatever is left to do is done before. Without an X
    // display SDL's own box shows it, with the same signals.
    void show();

private:
    std::string text_;
    int status_;
    void* display_ = nullptr;
};

} // namespace vpc
