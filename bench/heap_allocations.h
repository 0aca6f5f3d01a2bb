#pragma once

#include <cstdint>

/// How many times the global operator new has been called, in any thread, since the program started. Memory that is
/// taken with malloc directly is not counted.
std::uint64_t heap_allocations();
