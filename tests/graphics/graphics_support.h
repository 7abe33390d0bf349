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
#include "pcx_write.h"
#include "dos.h"
#include "vpc.h"

namespace gfx {

using vomba::testing::Bytes;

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

using vomba::testing::pcx_encode;
using vomba::testing::pcx_file;
using vomba::testing::pcx_header;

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
