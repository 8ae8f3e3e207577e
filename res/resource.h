#pragma once

// Resource identifiers of the launcher executable.
#define IDI_LAUNCHER 101
#define IDR_PACKAGE 105
#define IDB_SPLASH 106
// Present only in launchers made to end with their setup program's exit code (type "EXITCODE").
#define IDR_EXIT_CODE 107
// Present only in launchers made to wait for the setup program's whole process tree (type "WAIT").
#define IDR_WAIT_TREE 108
// Present only in launchers made to start the setup program in its own folder (type "WORKDIR").
#define IDR_WORKING_DIRECTORY 109
// Present only in launchers made to show how far they have unpacked on the splash (type "PROGRESS").
#define IDR_PROGRESS 110
// Present only in launchers made to tell a person why their run failed (type "MESSAGES").
#define IDR_MESSAGES 111
// Present only in launchers that carry a sliced package and decode its slices side by side (type
// "SLICES").
#define IDR_SLICES 112
// Present only in the Zstandard launcher, which decodes Zstandard packages (type "ZSTD"); qpack binds
// them into no other.
#define IDR_ZSTD 113
// The splash picture for screens scaled to 150 % and 200 %, carried only by launchers made with them
// (qpack --splash 150=FILE, --splash 200=FILE); bitmap 106 is the one for 100 %.
#define IDB_SPLASH_150 150
#define IDB_SPLASH_200 200
