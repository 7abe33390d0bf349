// Test harness for the level code: the pictures of pelikuvat.h and the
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
#include "pelikuvat.h"
#include "vpc.h"

namespace pelitesti {

// The folder of the generated pictures, or the fixture's while they are missing.
inline std::string oikeatkuvat() {
    std::string run = VOMBA_RUN_DIR;
    if (std::filesystem::exists(run + "/PALIKAT10.PCX") && std::filesystem::exists(run + "/VOMBAKIRJA.PCX"))
        return run;
    return kuvakansio();
}

class PeliTesti : public ::testing::Test {
protected:
    vpc::testing::FakeBackend kone;

    void SetUp() override { kaynnista(kuvakansio()); }

    void kaynnista(const std::string& kansio) {
        ASSERT_EQ(chdir(kansio.c_str()), 0) << kansio;
        vpc::Machine::get().reset(&kone);
        pelitesti::uusipeli();
    }

    // Runs f as the program would run; the exit status (0 when f returns).
    int aja(const std::function<void()>& f) {
        return vpc::Machine::get().run([&] {
            f();
            return 0;
        });
    }
};

}  // namespace pelitesti
