#pragma once

// Every temporary name of the launcher starts with this prefix (GetTempFileNameA adds a
// hexadecimal number and ".tmp").
constexpr char TEMP_PREFIX[] = "vek";

// Fresh names tried for a temporary object whose name another launcher or process took between
// its deletion and the object's creation, before the run gives up on it.
constexpr int TEMP_NAME_ATTEMPTS = 10;
