// The level routine: build, play, and the game end when the game is over.
#include <memory>

#include "peli.h"
#include "taso.h"
#include "tulokset.h"

int kentta(int k) {
    // About 40 KB of sprite records: on the heap rather than the stack.
    auto t = std::make_unique<Taso>();
    if (rakennataso(*t, k) && pelaa(*t) == 1) return 1;
    // The level's sprites are of no more use to the high-score stage.
    t.reset();
    return pelinloppu();
}
