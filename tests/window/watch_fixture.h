// The fixture of the tests that watch a recording in the window: an X
// session of its own, a copy of the game's folder, and a folder for what
// the test writes (with tmp/ for the programs' TMPDIR); both folders kept
// for a look when the test fails.
#pragma once

#include <filesystem>
#include <string>

#include "files.h"
#include "x_session.h"

namespace vomba::testing {

class WatchSession : public XSession {
protected:
    explicit WatchSession(const std::string& name) : dir_(name), io_(name + "-io") {}

    void SetUp() override
    {
        XSession::SetUp();
        if (HasFatalFailure()) return;
        copy_files(VOMBA_RUN_DIR, dir_);
        std::filesystem::create_directory(std::filesystem::path(io_) / "tmp");
    }
    void TearDown() override
    {
        XSession::TearDown();
        if (HasFailure()) {
            dir_.keep();
            io_.keep();
        }
    }

    Scratch dir_, io_;
};

} // namespace vomba::testing
