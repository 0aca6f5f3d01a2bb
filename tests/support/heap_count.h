#pragma once

#include <cstdint>

/// How many times the test program has taken memory from the heap so far.
std::uint64_t heap_allocations();
