#pragma once

// The launcher's process exit codes. Success is 1, not 0; 0, 2, 3, 6 and 10 to 13 are never used.
constexpr int EXIT_OK = 1;
constexpr int EXIT_NO_TEMP_PATH = 4;
constexpr int EXIT_NO_TEMP_NAME = 5;
constexpr int EXIT_PACKAGE_WRITE = 7;
// The volume filled up while the package, the bundle file or the entries were written: told with
// the package file's code, as the room a run needs is told before it starts.
constexpr int EXIT_DISK_FULL = EXIT_PACKAGE_WRITE;
constexpr int EXIT_BUNDLE_OPEN = 8;
constexpr int EXIT_BUNDLE_MAGIC = 9;
// The package cannot be decoded in full, ending cleanly at its declared size (damaged, cut, or of a
// kind this launcher does not decode): it ends as a bad bundle archive does, with the same code.
constexpr int EXIT_PACKAGE_DAMAGED = EXIT_BUNDLE_MAGIC;
constexpr int EXIT_ENTRY_CREATE = 14;
// The shell could not start the launch entry (the extraction directory has been removed).
constexpr int EXIT_LAUNCH_FAILED = 15;
// The wait for the setup program failed: it may still run, so its files stay.
constexpr int EXIT_WAIT_FAILED = 16;
