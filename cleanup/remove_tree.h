#pragma once

#include <windows.h>

// Removes the directory held by `directory` (opened with DELETE and FILE_LIST_DIRECTORY) with
// everything in it: depth-first, in the order the system lists entries, each file deleted when met,
// each subdirectory emptied and removed when met, the directory itself last (it goes when its last
// handle is closed). Returns 1 when the directory itself could be let go, else 0.
//
// Every entry is opened inside the handle of the directory that lists it, never by a path, as
// itself: a junction or symbolic link is deleted as a link and never walked into. An entry is
// touched only when what was opened is what was listed (its index and whether it is a directory or
// a link): one renamed or swapped meanwhile is left alone, and so, under Wine, which opens a link's
// target, is every link. Nothing outside the directory is ever reached, and names in any script
// are. What cannot be deleted (read-only, held open, more than 100 levels down) stays, and so does
// every directory above it.
int RemoveTree(HANDLE directory);
