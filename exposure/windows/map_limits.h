#pragma once

#include <cstdint>

/// Cells along one side of a weight map. Far beyond any statistics hardware: it only keeps a corrupt size from
/// becoming a huge allocation.
inline constexpr std::uint32_t kMaxWeightMapSide = 2048;
