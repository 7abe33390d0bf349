// A program of the game run on a script, and a fixture that runs
// vomba-headless that way in a scratch copy of the game's folder.
//
//   class Game : public vomba::testing::ScriptRun {
//       Game() : ScriptRun("frontend") {}
//   };
//   TEST_F(Game, X) { std::string log = run_script("key esc\n"); ... }
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "run.h"

namespace vomba::testing {

// The frames (each with its hash) and the exit status of an event log, the
// window's or the runner's.
inline std::vector<std::string> frames_and_exit(const std::string& log)
{
    std::vector<std::string> out;
    for (const std::string& l : lines(log))
        if (l.rfind("frame ", 0) == 0 || l.rfind("exit ", 0) == 0) out.push_back(l);
    return out;
}

// A table whose fifth score every game beats.
inline const std::string kLowTable = "500   A\r\n400   B\r\n300   C\r\n200   D\r\n-1   E\r\n";

// What the game prints as it ends.
inline const std::string kBanner = "\nVomba 1.0 - tiilenrikkoja VGA:lle. Kiitos pelaamisesta!";

// Runs `program` in `dir` on `script`, written to io/script.txt, with the
// options and then --script, --shots io and (with_log) --log io/log.txt.
// The log of this run, or empty without one, goes to `log`.
inline RunResult run_script(const std::string& program, const fs::path& dir, const fs::path& io,
                            const std::string& script, std::vector<std::string> options, double timeout,
                            bool with_log, std::string& log)
{
    put(io / "script.txt", script);
    fs::remove(io / "log.txt");
    options.insert(options.end(), {"--script", (io / "script.txt").string(), "--shots", io.string()});
    if (with_log) options.insert(options.end(), {"--log", (io / "log.txt").string()});
    RunResult r = run_program(program, options, dir.string(), "", timeout);
    log = slurp(io / "log.txt");
    return r;
}

// vomba-headless in `dir`, a scratch copy of every file of the run folder,
// with its script, log and shots in `io` beside it. Both are removed after
// the test, or kept for a look when it failed.
class ScriptRun : public ::testing::Test {
protected:
    explicit ScriptRun(std::string name) : name_(std::move(name)) {}

    fs::path dir;  // the game's folder
    fs::path io;   // script, log and shots
    RunResult result;

    void SetUp() override
    {
        dir = new_folder(name_);
        io = dir.string() + "-io";
        fs::create_directory(io);
        copy_files(VOMBA_RUN_DIR, dir);
        ASSERT_TRUE(fs::exists(dir / "VOMBAKIRJA.PCX")) << "no pictures in " << VOMBA_RUN_DIR;
        ASSERT_TRUE(fs::exists(dir / "VVALIKKO.PCX")) << "no pictures in " << VOMBA_RUN_DIR;
        ::setenv("LC_ALL", "C", 1);  // the console bytes as the game wrote them
    }
    void TearDown() override
    {
        if (HasFailure()) {
            std::cerr << "kept for a look: " << dir << " and " << io << "\n";
            return;
        }
        fs::remove_all(dir);
        fs::remove_all(io);
    }

    // Runs vomba-headless in dir; returns the log (empty without one).
    std::string run_script(const std::string& script, const std::vector<std::string>& options = {},
                           double timeout = 60, bool with_log = true)
    {
        std::string log;
        result = vomba::testing::run_script(VOMBA_HEADLESS, dir, io, script, options, timeout, with_log, log);
        return log;
    }

    std::string file(const std::string& name) const { return slurp(dir / name); }

private:
    std::string name_;
};

} // namespace vomba::testing
