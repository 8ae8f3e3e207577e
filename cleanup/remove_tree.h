#pragma once

#include <windows.h>

// What one removal left behind.
struct TreeRemoval {
  // The directory itself was let go (it goes when its last handle is closed).
  bool removed = false;
  // Entries that stayed because another program held them (open without delete sharing, running,
  // its current directory): worth another pass once that program lets go. What stays for good, a
  // read-only file, an entry swapped meanwhile or too deep, is not counted.
  int held = 0;
};

// Removes the directory held by `directory` (opened with FILE_LIST_DIRECTORY, and with DELETE for
// the directory itself to go) with everything in it: depth-first, in the order the system lists
// entries, each file deleted when met, each subdirectory emptied and removed when met, the
// directory itself last.
//
// Every entry is opened inside the handle of the directory that lists it, never by a path, as
// itself: a junction or symbolic link is deleted as a link and never walked into. An entry is
// touched only when what was opened is what was listed (its index and whether it is a directory or
// a link): one renamed or swapped meanwhile is left alone, and so, under Wine, which opens a link's
// target, is every link. Nothing outside the directory is ever reached, and names in any script
// are. A subdirectory that another program holds (its current directory, say) is still emptied, as
// removing by name would: only what is held stays. What cannot be deleted (read-only, held open,
// more than 100 levels down) stays, and so does every directory above it. Changes no attributes,
// and neither waits nor tries again: the caller decides whether another pass is worth it.
TreeRemoval RemoveTree(HANDLE directory);
