#pragma once

#include <malloc.h>

// The threads that allocate most (decoding, opening the next track ahead, the sound server's)
// come and go with the tracks; with an allocator arena each, what they free stays scattered
// over many arenas and the player's resident memory creeps up. Two arenas keep it together.
// Called first thing in main(), before any thread starts.
inline void limitAllocatorArenas()
{
    mallopt(M_ARENA_MAX, 2);
}
