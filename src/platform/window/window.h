// The backend a player runs: an SDL2 window for mode 13h, the real clock,
// the keyboard and the mouse of the desktop.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <SDL.h>

#include "platform/vpc.h"

namespace vpc {

// The set-1 scan code of a physical key: make code and whether an 0xE0
// byte goes before it. False for keys the PC keyboard did not have.
bool set1_code(SDL_Scancode key, std::uint8_t& make, bool& extended);

class WindowBackend : public Backend {
public:
    WindowBackend();
    ~WindowBackend() override;
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    void set_mode(int mode) override;
    void present(const Frame& frame) override;
    std::uint64_t now_ns() override;
    void wait_until(std::uint64_t t_ns) override;
    void wait_for_input() override;
    std::int64_t wall_clock_base() override;
    void set_mouse_wanted(bool wanted) override;
    void log(const std::string& line) override;

    // Closes the window and frees the pointer; safe to call twice.
    void shutdown();

    // For sigaction: only notes the signal; the next wait asks the machine
    // to close.
    static void on_signal(int);

private:
    bool open_window();
    void handle(const SDL_Event& ev);
    void handle_key(const SDL_Event& ev);
    void update_grab();
    void redraw();
    bool check_signal();
    void send_key(std::uint8_t make, bool extended, bool release, int ch);

    std::chrono::steady_clock::time_point start_;
    std::int64_t wall_base_;
    bool sdl_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* frame_tex_ = nullptr;   // 320 x 200, streaming
    SDL_Texture* scaled_tex_ = nullptr;  // integer multiple, render target
    int scale_ = 0;                      // scale of scaled_tex_
    bool shown_ = false;
    bool focused_ = false;
    bool mouse_wanted_ = false;
    bool grabbed_ = false;
    bool have_frame_ = false;
    bool enter_eaten_ = false;           // Alt+Enter's own release
    bool delivered_ = false;             // input reached the machine
    Frame last_{};
    std::FILE* log_ = nullptr;
};

} // namespace vpc
