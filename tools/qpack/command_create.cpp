// create: files to a launcher; package: files to a package stream only.
#include <cstdio>

#include "arguments.h"
#include "binding.h"
#include "bundle_input.h"
#include "commands.h"
#include "default_launcher.h"
#include "exit_status.h"
#include "file_bytes.h"
#include "package_writer.h"
#include "progress.h"
#include "signing.h"

namespace {

constexpr unsigned long long MAX_DICTIONARY = 1536ULL << 20;  // liblzma's LZMA1 limit

const ArgumentRules PACK_RULES = {
    {"--launch", "--output", "--level", "--dictionary", "--launcher", "--certificate", "--key", "--description"},
    {"--extreme", "--x64", "--quiet"},
};

// Parses the command line of create or package with its compression options; QPACK_OK or the
// usage fault's code.
int ParsePackArguments(const std::vector<std::string>& args, Arguments& a, PackageOptions& options) {
  if (std::string error = ParseArguments(args, PACK_RULES, a); !error.empty()) return Fail(QPACK_USAGE, error);
  if (a.Value("--launch").empty() || a.Value("--output").empty() || a.operands.empty())
    return Fail(QPACK_USAGE, "--launch, --output and a folder or files are needed (see qpack --help)");
  if (a.Has("--certificate") != a.Has("--key")) return Fail(QPACK_USAGE, "--certificate and --key go together");
  unsigned long long number = 0;
  if (a.Has("--level")) {
    if (!ParseCount(a.Value("--level"), 0, 9, number)) return Fail(QPACK_USAGE, "--level takes 0 to 9");
    options.preset = static_cast<std::uint32_t>(number);
  }
  if (a.Has("--dictionary")) {
    if (!ParseCount(a.Value("--dictionary"), 4096, MAX_DICTIONARY, number))
      return Fail(QPACK_USAGE, "--dictionary takes 4K to 1536M");
    options.dictionarySize = static_cast<std::uint32_t>(number);
  }
  options.extreme = a.Has("--extreme");
  return QPACK_OK;
}

// Reads the files and compresses them.
int MakePackage(const Arguments& a, PackageOptions options, std::vector<std::uint8_t>& package, std::size_t& entries) {
  BundleInput input;
  if (std::string error = ReadBundleInput(a.operands, a.Value("--launch"), input); !error.empty()) return Fail(QPACK_INPUT, error);
  const std::vector<std::uint8_t> bundle = EncodeBundle(input.files, input.launchIndex);
  ProgressBar bar("compressing", a.Has("--quiet"));
  options.progress = [&](std::uint64_t done, std::uint64_t total) { bar.Update(done, total); };
  package = EncodePackage(bundle.data(), bundle.size(), options);
  if (package.empty()) return Fail(QPACK_INPUT, "liblzma refused to compress with these options");
  entries = input.files.size();
  return QPACK_OK;
}

}  // namespace

int RunPackage(const std::vector<std::string>& args) {
  Arguments a;
  PackageOptions options;
  if (const int code = ParsePackArguments(args, a, options); code != QPACK_OK) return code;
  std::vector<std::uint8_t> package;
  std::size_t entries = 0;
  if (const int code = MakePackage(a, options, package, entries); code != QPACK_OK) return code;
  if (!ReplaceFileBytes(a.Value("--output"), package)) return Fail(QPACK_OUTPUT, "cannot write " + a.Value("--output"));
  return QPACK_OK;
}

int RunCreate(const std::vector<std::string>& args) {
  Arguments a;
  PackageOptions options;
  if (const int code = ParsePackArguments(args, a, options); code != QPACK_OK) return code;
  const std::string launcherPath = a.Has("--launcher") ? a.Value("--launcher") : DefaultLauncher(a.Has("--x64"));
  if (launcherPath.empty()) return Fail(QPACK_INPUT, "no launcher executable found: give one with --launcher");
  std::vector<std::uint8_t> launcher;
  if (!ReadFileBytes(launcherPath, launcher)) return Fail(QPACK_INPUT, launcherPath + ": cannot be read");

  std::vector<std::uint8_t> package;
  std::size_t entries = 0;
  if (const int code = MakePackage(a, options, package, entries); code != QPACK_OK) return code;

  std::vector<std::uint8_t> bound;
  bool certificateRemoved = false;
  if (std::string error = BindPackage(launcher, package, bound, certificateRemoved); !error.empty())
    return Fail(QPACK_INPUT, launcherPath + ": " + error);
  if (certificateRemoved)
    std::fprintf(stderr, "qpack: warning: %s was signed; binding breaks a signature, so the output carries none "
                         "(sign it with qpack sign)\n", launcherPath.c_str());

  // Written beside the output, signed there, then renamed: the output is whole or untouched.
  const std::string output = a.Value("--output");
  const std::string partial = output + ".partial";
  if (!WriteFileBytes(partial, bound)) {
    std::remove(partial.c_str());
    return Fail(QPACK_OUTPUT, "cannot write " + output);
  }
  if (a.Has("--certificate")) {
    if (std::string error = SignFile(partial, a.Value("--certificate"), a.Value("--key"), a.Value("--description"));
        !error.empty()) {
      std::remove(partial.c_str());
      return Fail(QPACK_SIGN, error);
    }
  }
  if (!MoveOver(partial, output)) {
    std::remove(partial.c_str());
    return Fail(QPACK_OUTPUT, "cannot write " + output);
  }
  if (!a.Has("--quiet"))
    std::printf("%s: %zu entries, package %zu bytes, launcher %zu bytes\n", output.c_str(), entries, package.size(),
                bound.size());
  return QPACK_OK;
}
