#pragma once

#include <cstddef>

// Blocks of several MiB (the decoder's dictionary) are written once from start to end. On Linux each fresh 4 KiB page of them costs a page fault, and
// on virtual machines those faults take a quarter of the unpacking time; asking for transparent
// huge pages makes it one fault per 2 MiB. Elsewhere, and for small blocks, this does nothing.
// Only advice: the block stays valid whatever the system makes of it.
void PreferHugePages(void* block, std::size_t size);

// liblzma's allocations, through malloc and free, with the advice above for the large ones.
void* AllocateForLzma(void* opaque, std::size_t count, std::size_t size);
void FreeForLzma(void* opaque, void* block);
