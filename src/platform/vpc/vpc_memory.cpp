// Memory: blocks from the host's heap, counted against the machine's limit.
#include "vpc_memory.h"

#include <cstdlib>

#include "dos.h"
#include "vpc_machine.h"

namespace vpc {

// A block from dos_malloc. The live blocks form a list so that they stay
// reachable (the game keeps its buffers for the whole run).
struct alignas(16) BlockHeader {
    BlockHeader* prev;
    BlockHeader* next;
    std::size_t size;
    std::uint64_t generation;  // which reset it was counted under
};

namespace {

void unlink_block(BlockHeader* b)
{
    Heap& h = st().heap;
    if (b->prev) b->prev->next = b->next;
    else h.blocks = b->next;
    if (b->next) b->next->prev = b->prev;
}

} // namespace
} // namespace vpc

void* dos_malloc(std::size_t bytes)
{
    auto& s = vpc::st();
    vpc::Memory& m = s.memory;
    vpc::Heap& h = s.heap;
    if (bytes > m.limit || m.reserved > m.limit - bytes) return nullptr;
    if (bytes > SIZE_MAX - sizeof(vpc::BlockHeader)) return nullptr;
    auto* b = static_cast<vpc::BlockHeader*>(std::malloc(sizeof(vpc::BlockHeader) + bytes));
    if (!b) return nullptr;
    b->prev = nullptr;
    b->next = h.blocks;
    if (h.blocks) h.blocks->prev = b;
    h.blocks = b;
    b->size = bytes;
    b->generation = h.generation;
    m.reserved += bytes;
    return b + 1;
}

void dos_free(void* block)
{
    if (!block) return;
    auto& s = vpc::st();
    auto* b = static_cast<vpc::BlockHeader*>(block) - 1;
    vpc::unlink_block(b);
    if (b->generation == s.heap.generation) s.memory.reserved -= b->size;
    std::free(b);
}
