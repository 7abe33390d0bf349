// Shared by the graphics tests: a scratch folder to write pictures into,
// the machine on a fake backend that notes mode changes, the working
// buffers, and standard output caught in a file.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_backend.h"
#include "files.h"
#include "kuva.h"
#include "pc.h"
#include "dos.h"
#include "vpc.h"

namespace gfx {

using Bytes = std::vector<std::uint8_t>;

// The messages are compared as the game's own ISO 8859-1 bytes, which the
// console passes unchanged outside a UTF-8 locale.
inline const bool g_plain_console = (setenv("LC_ALL", "C", 1), true);

inline Bytes read_file(const std::filesystem::path& p) {
    std::string s = vomba::testing::slurp(p);
    return Bytes(s.begin(), s.end());
}

inline void write_file(const std::filesystem::path& p, const Bytes& b) {
    vomba::testing::put(p, std::string(b.begin(), b.end()));
}

// A 128-byte PCX header of an 8-bit one-plane picture w x h.
inline Bytes pcx_header(int w, int h, int xmin = 0) {
    Bytes b(128, 0);
    b[0] = 10; b[1] = 5; b[2] = 1; b[3] = 8;
    b[4] = static_cast<std::uint8_t>(xmin); b[5] = static_cast<std::uint8_t>(xmin >> 8);
    int xmax = xmin + w - 1;
    b[8] = static_cast<std::uint8_t>(xmax); b[9] = static_cast<std::uint8_t>(xmax >> 8);
    b[10] = static_cast<std::uint8_t>(h - 1); b[11] = static_cast<std::uint8_t>((h - 1) >> 8);
    b[65] = 1;
    b[66] = static_cast<std::uint8_t>(w); b[67] = static_cast<std::uint8_t>(w >> 8);
    return b;
}

// Pixels coded as a well-formed encoder does: runs within a row, at most
// 63 long, a lone pixel of 192 or more as the run C1 v.
inline Bytes pcx_encode(const Bytes& pixels, int w) {
    Bytes out;
    for (std::size_t row = 0; row < pixels.size(); row += static_cast<std::size_t>(w)) {
        std::size_t x = 0;
        while (x < static_cast<std::size_t>(w)) {
            std::uint8_t v = pixels[row + x];
            std::size_t n = 1;
            while (x + n < static_cast<std::size_t>(w) && n < 63 && pixels[row + x + n] == v) n++;
            if (n > 1 || v >= 192) out.push_back(static_cast<std::uint8_t>(192 + n));
            out.push_back(v);
            x += n;
        }
    }
    return out;
}

// A whole PCX file: header, coded pixels, 0x0C and the palette.
inline Bytes pcx_file(int w, int h, const Bytes& pixels, const Bytes& palette) {
    Bytes f = pcx_header(w, h);
    Bytes data = pcx_encode(pixels, w);
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(0x0C);
    f.insert(f.end(), palette.begin(), palette.end());
    return f;
}

// Catches everything written to standard output until stop().
class StdoutCapture {
public:
    StdoutCapture() {
        std::fflush(stdout);
        char tmpl[] = "/tmp/vomba-gfx-out-XXXXXX";
        fd_ = mkstemp(tmpl);
        unlink(tmpl);
        saved_ = dup(STDOUT_FILENO);
        dup2(fd_, STDOUT_FILENO);
    }
    ~StdoutCapture() { stop(); close(fd_); }
    void stop() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::string text() const {
        std::fflush(stdout);
        std::string s;
        char buf[4096];
        off_t at = 0;
        ssize_t n;
        while ((n = pread(fd_, buf, sizeof buf, at)) > 0) {
            s.append(buf, static_cast<std::size_t>(n));
            at += n;
        }
        return s;
    }

private:
    int fd_ = -1;
    int saved_ = -1;
};

// What happened around a fatal end, in order: mode changes and each call
// of the teardown hook (made by every key wait and by the process end),
// each with the standard output written by then.
struct Event {
    std::string what;
    std::string out;
    bool operator==(const Event&) const = default;
};
inline std::vector<Event> g_events;
inline StdoutCapture* g_capture = nullptr;

inline std::string captured() { return g_capture ? g_capture->text() : std::string(); }

class RecordingBackend : public vpc::testing::FakeBackend {
public:
    void set_mode(int mode) override {
        FakeBackend::set_mode(mode);
        g_events.push_back({"mode " + std::to_string(mode), captured()});
    }
};

inline void note_teardown() { g_events.push_back({"teardown", captured()}); }

inline void PrintTo(const Event& e, std::ostream* os) { *os << "{" << e.what << ", \"" << e.out << "\"}"; }

// A fresh machine, the game's two buffers (with a canary after each) and a
// scratch folder as the current directory.
class GraphicsTest : public ::testing::Test {
protected:
    static constexpr int kCanary = 64;
    RecordingBackend backend;
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(64000 + kCanary, 0xA5);
    std::vector<std::uint8_t> sheet = std::vector<std::uint8_t>(64000 + kCanary, 0xA5);
    vomba::testing::Scratch dir{"gfx"};

    void SetUp() override {
        dir.enter();
        // The text-mode key wait reads the terminal when there is one.
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(null);
        vpc::Machine::get().reset(&backend);
        kakpus = frame.data();
        kirjpus = sheet.data();
        g_events.clear();
    }
    void TearDown() override {
        kakpus = nullptr;
        kirjpus = nullptr;
    }
    bool canaries_intact() const {
        for (int i = 64000; i < 64000 + kCanary; i++)
            if (frame[static_cast<std::size_t>(i)] != 0xA5 || sheet[static_cast<std::size_t>(i)] != 0xA5) return false;
        return true;
    }
    // Runs body as the game, starting in graphics mode like the game does,
    // with its standard output caught; returns the exit status.
    template <class F>
    int run_game(F body, std::string& out) {
        StdoutCapture cap;
        g_capture = &cap;
        g_events.clear();
        int status = vpc::Machine::get().run([&] {
            dos_set_teardown_hook(note_teardown);
            vomba::testing::set_video_mode(0x13);
            body();
            return 0;
        });
        out = cap.text();
        g_capture = nullptr;
        cap.stop();
        return status;
    }
};

}  // namespace gfx
