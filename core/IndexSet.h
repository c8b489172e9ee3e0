#pragma once

#include <cstdint>
#include <limits>
#include <set>

// Indexes into the album are unsigned 64-bit; NoIndex is never a valid index.
using Index = std::uint64_t;
inline constexpr Index NoIndex = std::numeric_limits<Index>::max();

// An ordered set of indexes, lowest first.
using IndexSet = std::set<Index>;
