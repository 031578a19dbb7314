// The process-wide allocator.
//
// Every Lua state the engine creates allocates through `LuaAllocate`, and the
// system's own objects (string blocks, events, delegates, buffers) call the
// fast_* functions directly. They sit over malloc and keep a live-block count
// so tests can see that everything allocated was released again.
//
// Thread-safe: the count is atomic and malloc is.
#pragma once

#include <cstddef>

void* fast_malloc(std::size_t size);
// Resizes `block` (null acts as fast_malloc). A size of 0 frees the block and
// returns null. On failure the block is left as it was and null is returned.
void* fast_realloc(void* block, std::size_t size);
void fast_free(void* block);
// Returns unused heap memory to the system.
void fast_compact();

// Blocks handed out and not yet freed.
long fast_live_blocks();

// The lua_Alloc of every state: (userdata, block, old size, new size).
void* LuaAllocate(void* userdata, void* block, std::size_t oldSize, std::size_t newSize);
