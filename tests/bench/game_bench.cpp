// One play frame of a full level 8: draw, wait, copy to the backend, erase,
// move, animate, contacts, input. The virtual clock makes the waits free,
// so this is the frame's own work, on a machine that logs nothing, as the
// player's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>

#include "../game/level_pictures.h"
#include "peli.h"
#include "quiet_backend.h"
#include "taso.h"
#include "kuva.h"
#include "vpc.h"

namespace {

void BM_PelaaRuutuTaso8(benchmark::State& state) {
    if (chdir(leveltest::picture_folder().c_str()) != 0) {
        state.SkipWithError("no pictures");
        return;
    }
    vomba::bench::QuietBackend fake_pc;
    vpc::Machine::get().reset(&fake_pc);
    leveltest::new_game();
    auto t = std::make_unique<Taso>();
    vpc::Machine::get().run([&] {
        rakennataso(*t, 8);
        aloitaelama(*t);
        for (auto _ : state) {
            // Below the wall and above the paddle, so every frame does the
            // same work and all 56 bricks stay.
            aaseta(t->ani[0], 80, 120);
            aasetanopeus(t->ani[0], 1, 1);
            benchmark::DoNotOptimize(pelaaruutu(*t));
        }
        return 0;
    });
    if (t->paloja != 56) state.SkipWithError("a brick fell");
}
BENCHMARK(BM_PelaaRuutuTaso8)->Unit(benchmark::kMicrosecond);

}  // namespace
