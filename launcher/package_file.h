#pragma once

#include <windows.h>

#include "held_handle.h"
#include "paths.h"
#include "system_calls.h"

// Writes the bytes of the launcher's own IDR_PACKAGE resource into `packageFile`. Returns false
// when the file cannot be opened for writing, when the resource is missing, or when the write falls
// short; in the last two cases the file is deleted again.
//
// Without `security` the file is overwritten, opened with share mode 0, and closed. With it (an
// elevated run) a new file is made under that descriptor in place of the one the temporary name
// made, sharing reading only, and is left open in `held`, so that it cannot be changed, renamed or
// deleted until the package has been decoded; a name that cannot be taken over gives way to fresh
// ones in `tempDirectory` (see protected_objects.h), and `packageFile` then holds the name in use.
bool WritePackageFile(const SystemCalls& system, const char* tempDirectory, char (&packageFile)[PATH_BUFFER_SIZE],
                      SECURITY_ATTRIBUTES* security, HeldHandle& held);
