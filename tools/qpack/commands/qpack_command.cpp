// The qpack command line: help, version, and the dispatch to the subcommands.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "commands.h"
#include "exit_status.h"

namespace {

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
  // Each text begins with two spaces, which PrintHelp skips when one command's help is shown.
  const char* usage;  // its lines of the help, each command's own help too
};

// The table sets both the order of the full help and the lookup; a name matches only exactly.
const Command COMMANDS[] = {
    {"create", RunCreate,
     R"(  create  --launch NAME --output FILE [--launcher EXE | --x64] [--level N] [--extreme]
          [--dictionary SIZE] [--parallel [--block-size SIZE] [--threads N]] [--codepage N]
          [--codec zstd [--level N] [--threads N]] [branding] [signing] [--quiet] (FOLDER | FILE...)
          bundle the files (a folder's sorted by name, a list in its order), compress them and
          bind the package into a copy of the launcher (the i686 one unless --launcher or --x64);
          --parallel cuts the bundle into slices of SIZE (1M to 1536M, default 64M) compressed on
          their own, on N threads (default: every processor), which the launcher decodes side by side;
          --codec zstd compresses with Zstandard (--level 1 to 19, default 19) into the Zstandard
          launcher, which unpacks files that do not compress (cabinets, media) many times faster
  create  --package PACKAGE --output FILE [--launcher EXE | --x64] [branding] [signing] [--quiet]
          bind a package stream made before (qpack package) instead of files
)"},
    {"package", RunPackage,
     R"(  package --launch NAME --output FILE [--level N] [--extreme] [--dictionary SIZE]
          [--parallel [--block-size SIZE] [--threads N]] [--codec zstd] [--codepage N] [--quiet]
          (FOLDER | FILE...)
          write the package stream alone
)"},
    {"brand", RunBrand,
     R"(  brand   [branding] [signing] [--output FILE] [--quiet] LAUNCHER
          put the release's own icon, splash picture, version block, manifest, exit code, wait,
          working directory, progress bar and messages into a launcher (in place unless --output), signing it when asked
)"},
    {"sign", RunSign,
     R"(  sign    signing [--replace | --append] [--quiet] LAUNCHER
          sign a launcher with Authenticode (SHA-256); a signed one only with --replace (its
          signature dropped) or --append (a nested signature added)
)"},
    {"list", RunList,
     R"(  list    [--json] [--codepage N] [--quiet] FILE
          the entries: index, size, name, the launch entry marked
)"},
    {"verify", RunVerify,
     R"(  verify  [--require-signature] [--require-signed-payload] [--json] [--codepage N] [--quiet] FILE
          check everything a launcher would trip over that the format lets one see, its
          Authenticode signature and the payload's programs: --require-signature fails (1)
          without a valid signature, --require-signed-payload on an unsigned program
)"},
    {"extract", RunExtract,
     R"(  extract --output FOLDER [--codepage N] [--quiet] FILE
          write the entries into FOLDER with the launcher's own code, running nothing
)"},
    {"info", RunInfo,
     R"(  info    [--json] [--quiet] FILE
          the header fields of the package and the bundle, a launcher's branding and signature,
          the payload's programs and their signatures
)"},
};

// Printed only when the help shown mentions "branding"; it begins with an empty line to set it
// apart.
constexpr const char* BRANDING = R"(
branding: [--icon ICO] [--splash [SCALE=]BMP]... [--version-info KEY=VALUE]... [--file-version A.B.C.D]
          [--product-version A.B.C.D] [--execution-level asInvoker|highestAvailable|requireAdministrator]
          [--language LANGID] [--exit-code launcher|setup] [--wait setup|tree]
          [--working-directory launcher|extraction] [--progress none|bar] [--messages builtin|none|FILE]
          any .ico; a 24-bit .bmp, and with 150= or 200= one for screens of that scale (the
          launcher then shows the closest, sharp); version strings (Comments, CompanyName, FileDescription,
          FileVersion, InternalName, LegalCopyright, LegalTrademarks, OriginalFilename,
          PrivateBuild, ProductName, ProductVersion, SpecialBuild); versions of one to four parts;
          --exit-code setup makes the launcher end with its setup program's exit code (unattended
          deployment), launcher (the default) with its own; --wait tree makes it wait until every
          process the setup program starts has ended, setup (the default) for the setup program alone;
          --working-directory extraction starts the setup program in its own folder, launcher (the
          default) in the launcher's current directory; --progress bar shows how far the launcher has
          unpacked in a progress bar over the bottom of its splash, none (the default) the picture alone;
          --messages builtin tells a person why a run that showed the splash failed, in a message box
          in their language (ten carried), FILE with the release's own texts, none (the default) not
)";

// Printed only when the help shown contains "signing", as sign's usage does.
constexpr const char* SIGNING = R"(
signing:  one way of --certificate PEM --key PEM | --pkcs12 PFX |
          --pkcs11-module LIBRARY --key pkcs11:URI --certificate PEM | --sign-command 'TEMPLATE'
          [--password-env NAME] [--timestamp URL]... [--description TEXT]
          through osslsigncode, or the release's own signer: TEMPLATE runs through the shell with
          {file} replaced by the launcher's path, and must leave a valid signature; --password-env
          names the environment variable holding the key's, the .pfx's or the token's password;
          --timestamp adds an RFC 3161 timestamp, trying the servers in turn
)";

// Printed at the end of every help.
constexpr const char* NOTES = R"(
FILE is a launcher, a package stream or a bundle archive. --level is 0 to 9 (default 9); SIZE takes
a K, M or G suffix. Entry names are stored in the launcher's ANSI code page, 1252 unless --codepage
(1250 to 1258, 874, 932, 936, 949, 950); a name it cannot spell is refused. A progress bar is drawn
on a terminal unless --quiet.

exit codes: 0 done, 1 verify found faults, 2 usage, 3 an input is missing or refused,
            4 an output cannot be written, 5 signing failed, 6 the launcher would be larger
            than Windows loads
)";

void PrintHelp(std::FILE* out, const Command* only) {
  // One command's help continues the "usage: qpack " line with that command's usage.
  std::fputs(only ? "usage: qpack " : "usage: qpack COMMAND [OPTIONS] ...\n\n", out);
  for (const Command& command : COMMANDS) {
    // Only the full help lists every command.
    if (only == nullptr) std::fputs(command.usage, out);
  }
  // Skipping two characters drops the first line's indentation, giving "usage: qpack sign
  // signing ..."; further lines keep theirs.
  if (only != nullptr) std::fputs(only->usage + 2, out);  // without the indentation of the first line
  // The full help uses a text naming both sections so both print; one command's help gets a
  // section only if its usage names it, so list shows NOTES alone.
  const std::string usage = only ? only->usage : "branding signing";
  // A substring search, so the word anywhere in the usage brings the section.
  if (usage.find("branding") != std::string::npos) std::fputs(BRANDING, out);
  if (usage.find("signing") != std::string::npos) std::fputs(SIGNING, out);
  std::fputs(NOTES, out);
}

bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    // Anything after "--" is an operand, so a later "--help" is not a request for help.
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

}  // namespace

int RunQpack(const std::vector<std::string>& args) {
  if (args.empty()) {
    // No arguments at all is a usage fault, so the help goes to stderr.
    PrintHelp(stderr, nullptr);
    return QPACK_USAGE;
  }
  const std::string& name = args[0];
  // "help" as a word is recognised only in first place; after a command only --help or -h count.
  if (name == "--help" || name == "-h" || name == "help") {
    PrintHelp(stdout, nullptr);
    return QPACK_OK;
  }
  if (name == "--version") {
    std::printf("qpack %s\n", QPACK_VERSION);
    return QPACK_OK;
  }
  for (const Command& command : COMMANDS) {
    if (name != command.name) continue;
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // A help request before "--" wins over every other argument, even ones the command would
    // refuse.
    if (AsksForHelp(rest)) {
      PrintHelp(stdout, &command);
      return QPACK_OK;
    }
    // An exception a subcommand lets out becomes an output fault carrying its message rather than
    // ending the program.
    try {
      return command.run(rest);
    } catch (const std::exception& e) {
      return Fail(QPACK_OUTPUT, e.what());
    }
  }
  // No entry matched the first argument.
  return Fail(QPACK_USAGE, "unknown command " + name + " (see qpack --help)");
}
