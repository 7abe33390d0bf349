// Memory the game reserves through dos_malloc, counted against a limit.
#pragma once

#include <cstdint>

namespace vpc {

struct Memory {
    std::uint64_t limit = UINT64_MAX;
    std::uint64_t reserved = 0;
};

struct BlockHeader;

// The live blocks of every run; a block counts only under its own reset.
struct Heap {
    std::uint64_t generation = 0;
    BlockHeader* blocks = nullptr;
};

} // namespace vpc
