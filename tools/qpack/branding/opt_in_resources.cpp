/*
 * Defines the table of opt-in behaviours that create, brand and info read. Each row pairs a
 * command-line option with the resource type and id whose presence turns the behaviour on, the two
 * accepted values, and the texts for usage faults and info lines.
 */
#include "opt_in_resources.h"

// The rows hold ids 107 to 110 in that order, and each onInfo repeats its row's type and id in
// quotes.
const OptInResource OPT_IN_RESOURCES[4] = {
    {"--exit-code", u"EXITCODE", 107, "setup", "launcher", "the setup program's exit code", "1 when the run ends",
     "exit code", "the setup program's, once it ran (\"EXITCODE\" 107)", "the launcher's own, 1 once the run ends"},
    {"--wait", u"WAIT", 108, "tree", "setup", "every process the setup program starts", "the setup program alone",
     "wait", "every process the setup program starts (\"WAIT\" 108)", "the setup program alone"},
    {"--working-directory", u"WORKDIR", 109, "extraction", "launcher", "the setup program's own folder",
     "the launcher's current directory", "working directory", "the setup program's own folder (\"WORKDIR\" 109)",
     "the launcher's current directory"},
    {"--progress", u"PROGRESS", 110, "bar", "none", "a progress bar on the splash while it unpacks",
     "the splash picture alone", "progress", "a bar on the splash while it unpacks (\"PROGRESS\" 110)",
     "the splash picture alone"},
};
