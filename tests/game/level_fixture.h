// Test harness for the level code: the pictures of level_pictures.h and the
// virtual PC running a piece of game code as the program.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fake_backend.h"
#include "peli.h"
#include "kuva.h"
#include "level_pictures.h"
#include "vpc.h"

namespace leveltest {

// The folder of the generated pictures, or the fixture's while they are missing.
inline std::string real_pictures() {
    std::string run = VOMBA_RUN_DIR;
    if (std::filesystem::exists(run + "/PALIKAT10.PCX") && std::filesystem::exists(run + "/VOMBAKIRJA.PCX"))
        return run;
    return picture_folder();
}

class LevelTest : public ::testing::Test {
protected:
    vpc::testing::FakeBackend fake_pc;

    void SetUp() override { start_game(picture_folder()); }

    void start_game(const std::string& folder) {
        ASSERT_EQ(chdir(folder.c_str()), 0) << folder;
        vpc::Machine::get().reset(&fake_pc);
        leveltest::new_game();
    }

    // Runs f as the program would run; the exit status (0 when f returns).
    int run_game(const std::function<void()>& f) {
        return vpc::Machine::get().run([&] {
            f();
            return 0;
        });
    }
};

}  // namespace leveltest
