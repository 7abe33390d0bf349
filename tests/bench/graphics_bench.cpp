// Graphics costs that every frame or screen pays: decoding a full picture,
// a play-screen frame of sprites, one collision test, one line of text.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <benchmark/benchmark.h>

#include "files.h"
#include "anim.h"
#include "kuva.h"
#include "quiet_backend.h"
#include "teksti.h"
#include "vpc.h"

namespace {

// A machine on a backend that logs nothing, the two buffers, and a scratch folder
// holding a full picture and a font sheet.
struct Bench {
    vomba::bench::QuietBackend backend;
    std::vector<unsigned char> frame = std::vector<unsigned char>(64000);
    std::vector<unsigned char> sheet = std::vector<unsigned char>(64000);

    Bench() {
        std::filesystem::path dir = vomba::testing::new_folder("gfx-bench");
        std::filesystem::copy_file(std::filesystem::path(VOMBA_PCX_SAMPLES) / "pil-320x200-scene.pcx",
                                   dir / "KUVA.PCX");
        std::filesystem::copy_file(std::filesystem::path(VOMBA_PCX_SAMPLES) / "im-1600x27-font.pcx",
                                   dir / "VOMBAKIRJA.PCX");
        if (chdir(dir.c_str()) != 0) std::abort();
        vpc::Machine::get().reset(&backend);
        kakpus = frame.data();
        kirjpus = sheet.data();
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

std::vector<unsigned char> solid(int w, int h, int frames, unsigned char colour) {
    std::vector<unsigned char> s(64000, 0);
    for (int n = 0; n < frames; n++)
        for (int yy = 0; yy < h; yy++)
            for (int xx = 0; xx < w; xx++) s[(1 + yy) * 320 + 1 + n * (w + 1) + xx] = colour;
    return s;
}

void BM_DecodeFullPicture(benchmark::State& state) {
    bench();
    for (auto _ : state) {
        lataapcx("KUVA.PCX", kakpus);
        benchmark::DoNotOptimize(kakpus[63999]);
    }
}
BENCHMARK(BM_DecodeFullPicture);

// Ball, paddle, two life icons, the level sign and the rest bricks.
void BM_PlayFrame60Sprites(benchmark::State& state) {
    bench();
    std::vector<unsigned char> brick = solid(15, 7, 1, 40);
    std::vector<ANIM> sprites(60);
    for (int i = 0; i < 60; i++)
        alataa(sprites[i], 7 + (i % 10) * 16, 4 + (i / 10) * 8, 0, 0, 15, 7, brick.data(), 1, 1, 320, 1, 0);
    for (auto _ : state) {
        for (auto& s : sprites) apiirra(s);
        for (auto it = sprites.rbegin(); it != sprites.rend(); ++it) apiilota(*it);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlayFrame60Sprites);

void BM_CollisionBallBrick(benchmark::State& state) {
    bench();
    std::vector<unsigned char> ball = solid(5, 5, 4, 15);
    std::vector<unsigned char> brick = solid(15, 7, 1, 40);
    ANIM a, b;
    // The ball about to touch the brick's left side: the whole pixel walk,
    // no hit.
    alataa(a, 44, 52, 1, 0, 5, 5, ball.data(), 1, 1, 320, 4, 0);
    alataa(b, 50, 50, 0, 0, 15, 7, brick.data(), 1, 1, 320, 1, 0);
    for (auto _ : state) benchmark::DoNotOptimize(atormaako(a, b));
}
BENCHMARK(BM_CollisionBallBrick);

void BM_Tulosta20Characters(benchmark::State& state) {
    bench();
    for (auto _ : state) {
        tulosta("12345 MATTI MEIKALAI", 70, 80);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Tulosta20Characters);

}  // namespace
