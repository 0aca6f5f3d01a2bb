#include "tests/exposure/analysis/heap_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Replaces the program's allocation functions with counting ones. The array and non-throwing forms reach these.

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

std::uint64_t heap_allocations() { return allocations.load(); }

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
