// Shared by the fuzz targets: a scratch folder with the game's pictures,
// the machine on a fake backend, and buffers of exactly 64000 bytes so that
// AddressSanitizer sees any write past them.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fake_backend.h"
#include "files.h"
#include "vpc.h"

namespace fuzz {

inline std::filesystem::path scratch() {
    static std::filesystem::path dir = [] {
        std::filesystem::path d = vomba::testing::new_folder("fuzz");
        const char* pictures = std::getenv("VOMBA_FUZZ_PICTURES");
        vomba::testing::copy_files(pictures ? pictures : VOMBA_RUN_DIR, d, ".PCX");
        if (chdir(d.c_str()) != 0) std::abort();
        return d;
    }();
    return dir;
}

inline void write_file(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Runs `body` on a freshly reset machine; a process end is an ordinary outcome.
template <class F>
int run(F body) {
    static vpc::testing::FakeBackend backend;
    backend = vpc::testing::FakeBackend{};
    vpc::Machine::get().reset(&backend);
    return vpc::Machine::get().run([&] { body(); return 0; });
}

} // namespace fuzz
