// The qpack command line: help, version, and the dispatch to the subcommands.
#include <cstdio>
#include <exception>
#include <map>

#include "commands.h"
#include "exit_status.h"

namespace {

constexpr const char* HELP = R"(usage: qpack COMMAND [OPTIONS] ...

  create  --launch NAME --output FILE [--launcher EXE | --x64] [--level N] [--extreme]
          [--dictionary SIZE] [--certificate PEM --key PEM [--description TEXT]] [--quiet]
          (FOLDER | FILE...)
          bundle the files (a folder's sorted by name, a list in its order), compress them and
          bind the package into a copy of the launcher (the i686 one unless --launcher or --x64)
  package --launch NAME --output FILE [--level N] [--extreme] [--dictionary SIZE] (FOLDER | FILE...)
          write the package stream alone
  sign    --certificate PEM --key PEM [--description TEXT] LAUNCHER
          sign a launcher with Authenticode (osslsigncode)
  list    [--json] FILE            the entries: index, size, name, the launch entry marked
  verify  FILE                     check everything a launcher would trip over
  extract --output FOLDER FILE     write the entries into FOLDER, running nothing
  info    FILE                     the header fields of the package and the bundle

FILE is a launcher, a package stream or a bundle archive. --level is 0 to 9 (default 9);
SIZE takes a K, M or G suffix. A progress bar is drawn on a terminal unless --quiet.

exit codes: 0 done, 1 verify found faults, 2 usage, 3 an input is missing or refused,
            4 an output cannot be written, 5 signing failed
)";

}  // namespace

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "qpack: %s\n", message.c_str());
  return code;
}

int RunQpack(const std::vector<std::string>& args) {
  const std::map<std::string, int (*)(const std::vector<std::string>&)> commands = {
      {"create", RunCreate}, {"package", RunPackage}, {"sign", RunSign}, {"list", RunList},
      {"verify", RunVerify}, {"extract", RunExtract}, {"info", RunInfo},
  };
  if (args.empty()) {
    std::fputs(HELP, stderr);
    return QPACK_USAGE;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(HELP, stdout);
    return QPACK_OK;
  }
  if (command == "--version") {
    std::printf("qpack %s\n", QPACK_VERSION);
    return QPACK_OK;
  }
  const auto found = commands.find(command);
  if (found == commands.end()) return Fail(QPACK_USAGE, "unknown command " + command + " (see qpack --help)");
  try {
    return found->second(std::vector<std::string>(args.begin() + 1, args.end()));
  } catch (const std::exception& e) {
    return Fail(QPACK_OUTPUT, e.what());
  }
}
