// create: files to a launcher; package: files to a package stream only.
#include <cstdio>
#include <memory>

#include "arguments.h"
#include "binding.h"
#include "bundle_input.h"
#include "commands.h"
#include "default_launcher.h"
#include "exit_status.h"
#include "file_bytes.h"
#include "package_writer.h"
#include "progress.h"
#include "scratch_directory.h"
#include "signing.h"

namespace {

// 1536 << 20 is 1 610 612 736 bytes (1536 MiB), the upper bound that --dictionary accepts, and it
// fits the 32-bit dictionarySize.
constexpr unsigned long long MAX_DICTIONARY = 1536ULL << 20;  // liblzma's LZMA1 limit

// The first list names the options that take a value, and the second names the bare switches.
const ArgumentRules PACK_RULES = {
    {"--launch", "--output", "--level", "--dictionary", "--launcher", "--certificate", "--key", "--description"},
    {"--extreme", "--x64", "--quiet"},
};

// Parses the command line of create or package with its compression options; QPACK_OK or the
// usage fault's code.
int ParsePackArguments(const std::vector<std::string>& args, Arguments& a, PackageOptions& options) {
  if (std::string error = ParseArguments(args, PACK_RULES, a); !error.empty()) return Fail(QPACK_USAGE, error);
  // --launch names the entry to run, which ReadBundleInput later matches exactly against the
  // bundled names.
  if (a.Value("--launch").empty() || a.Value("--output").empty() || a.operands.empty())
    return Fail(QPACK_USAGE, "--launch, --output and a folder or files are needed (see qpack --help)");
  // It must be both or neither, so a certificate without its key, or a key without its
  // certificate, is a usage fault.
  if (a.Has("--certificate") != a.Has("--key")) return Fail(QPACK_USAGE, "--certificate and --key go together");
  unsigned long long number = 0;
  // When --level or --dictionary is absent, the PackageOptions default stays in place.
  if (a.Has("--level")) {
    if (!ParseCount(a.Value("--level"), 0, 9, number)) return Fail(QPACK_USAGE, "--level takes 0 to 9");
    options.preset = static_cast<std::uint32_t>(number);
  }
  if (a.Has("--dictionary")) {
    if (!ParseCount(a.Value("--dictionary"), 4096, MAX_DICTIONARY, number))
      return Fail(QPACK_USAGE, "--dictionary takes 4K to 1536M");
    options.dictionarySize = static_cast<std::uint32_t>(number);
  }
  // This is assigned whether or not the switch was given, so it is false when absent.
  options.extreme = a.Has("--extreme");
  return QPACK_OK;
}

// Receives the package stream into a file as it is made.
class FileSink : public ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  // size_ counts every byte asked for, written or not, and is read only after the whole stream was
  // written without fault.
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    size_ += count;
    return std::fwrite(bytes, 1, count, file_) == count;
  }
  std::uint64_t Size() const { return size_; }

 private:
  std::FILE* file_;
  std::uint64_t size_ = 0;
};

// Deleter for unique_ptr, so that every early return closes the output file.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Compresses the files into the package stream file `packageFile`, reading each file while
// compressing. Returns QPACK_OK or the exit code after a message (the file may then be partial).
int MakePackage(const Arguments& a, PackageOptions options, const std::string& packageFile, std::uint64_t& packageSize,
                std::size_t& entries) {
  BundleInput input;
  // Names, sizes and the launch entry are all checked here, before the output file is opened.
  if (std::string error = ReadBundleInput(a.operands, a.Value("--launch"), input); !error.empty()) return Fail(QPACK_INPUT, error);
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(packageFile.c_str(), "wb"));
  if (!out) return Fail(QPACK_OUTPUT, "cannot write " + packageFile);
  ProgressBar bar("compressing", a.Has("--quiet"));
  // The lambda holds bar by reference, and bar and options both end with this function.
  options.progress = [&](std::uint64_t done, std::uint64_t total) { bar.Update(done, total); };
  BundleStream bundle(input);
  FileSink sink(out.get());
  const bool made = EncodePackageStream(bundle, input.bundleSize, options, sink);
  // The stream's own error is checked first, so a file that could not be read, shrank or grew is
  // reported as such, whatever the encoder made of the short read.
  if (!bundle.Error().empty()) return Fail(QPACK_INPUT, bundle.Error());
  // Next a write fault on the file explains the failure, and only after that the encoder itself.
  if (!made && std::ferror(out.get())) return Fail(QPACK_OUTPUT, "cannot write " + packageFile);
  if (!made) return Fail(QPACK_INPUT, "liblzma refused to compress with these options (or ran out of memory)");
  // release() hands the file over so that fclose runs once and its result is checked, which
  // catches buffered writes that failed.
  if (std::fclose(out.release()) != 0) return Fail(QPACK_OUTPUT, "cannot write " + packageFile);
  packageSize = sink.Size();
  entries = input.files.size();
  return QPACK_OK;
}

}  // namespace

int RunPackage(const std::vector<std::string>& args) {
  Arguments a;
  PackageOptions options;
  if (const int code = ParsePackArguments(args, a, options); code != QPACK_OK) return code;
  // Written beside the output, then renamed: the output is whole or untouched.
  const std::string output = a.Value("--output");
  // The partial file sits beside the output and is removed on every failure path below.
  const std::string partial = output + ".partial";
  std::uint64_t packageSize = 0;
  std::size_t entries = 0;
  if (const int code = MakePackage(a, options, partial, packageSize, entries); code != QPACK_OK) {
    std::remove(partial.c_str());
    return code;
  }
  if (!MoveOver(partial, output)) {
    std::remove(partial.c_str());
    return Fail(QPACK_OUTPUT, "cannot write " + output);
  }
  return QPACK_OK;
}

int RunCreate(const std::vector<std::string>& args) {
  Arguments a;
  PackageOptions options;
  if (const int code = ParsePackArguments(args, a, options); code != QPACK_OK) return code;
  // --launcher wins when given. Otherwise DefaultLauncher picks by --x64, and an empty path means
  // no launcher was found.
  const std::string launcherPath = a.Has("--launcher") ? a.Value("--launcher") : DefaultLauncher(a.Has("--x64"));
  if (launcherPath.empty()) return Fail(QPACK_INPUT, "no launcher executable found: give one with --launcher");
  std::vector<std::uint8_t> launcherBytes;
  if (!ReadFileBytes(launcherPath, launcherBytes)) return Fail(QPACK_INPUT, launcherPath + ": cannot be read");
  PeImage launcher;
  // The bytes move into the image, and launcherBytes is not used again.
  if (std::string error = ParsePeImage(std::move(launcherBytes), launcher); !error.empty())
    return Fail(QPACK_INPUT, launcherPath + ": " + error);

  // The package goes to a scratch file first: the executable's layout depends on its size.
  ScratchDirectory scratch;
  const std::string packageFile = scratch.File("package.tmp");
  std::uint64_t packageSize = 0;
  std::size_t entries = 0;
  // The package is made before anything is written at the output, so bad input leaves the output
  // untouched.
  if (const int code = MakePackage(a, options, packageFile, packageSize, entries); code != QPACK_OK) return code;

  ImagePieces bound;
  bool certificateRemoved = false;
  // ExternalData carries a 32-bit size, so a larger stream is refused before the cast below.
  if (packageSize > UINT32_MAX) return Fail(QPACK_INPUT, "the package stream is 4 GiB or more; a launcher cannot carry it");
  const ExternalData package{packageFile, 0, static_cast<std::uint32_t>(packageSize)};
  if (std::string error = BindPackage(launcher, package, bound, certificateRemoved); !error.empty())
    return Fail(QPACK_INPUT, launcherPath + ": " + error);
  // This is a warning only: the signature is dropped and the run goes on.
  if (certificateRemoved)
    std::fprintf(stderr, "qpack: warning: %s was signed; binding breaks a signature, so the output carries none "
                         "(sign it with qpack sign)\n", launcherPath.c_str());

  // Written beside the output, signed there, then renamed: the output is whole or untouched.
  const std::string output = a.Value("--output");
  const std::string partial = output + ".partial";
  // From here on, every failure must also remove the partial file, which this lambda does before
  // calling Fail.
  auto fail = [&](int code, const std::string& message) {
    std::remove(partial.c_str());
    return Fail(code, message);
  };
  {
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(partial.c_str(), "wb"));
    if (!out) return fail(QPACK_OUTPUT, "cannot write " + output);
    if (std::string error = WriteImagePieces(bound, launcher.ChecksumOffset(), out.get()); !error.empty())
      return fail(QPACK_OUTPUT, "cannot write " + output + ": " + error);
    if (std::fclose(out.release()) != 0) return fail(QPACK_OUTPUT, "cannot write " + output);
  }
  // Signing the partial before the rename means the output never appears unsigned when a
  // certificate was asked for. A signing fault removes the partial and exits with QPACK_SIGN.
  if (a.Has("--certificate")) {
    if (std::string error = SignFile(partial, a.Value("--certificate"), a.Value("--key"), a.Value("--description"));
        !error.empty()) {
      return fail(QPACK_SIGN, error);
    }
  }
  if (!MoveOver(partial, output)) return fail(QPACK_OUTPUT, "cannot write " + output);
  // The summary goes to standard output. --quiet drops it but not the warning above, which goes to
  // standard error.
  if (!a.Has("--quiet"))
    std::printf("%s: %zu entries, package %llu bytes, launcher %llu bytes\n", output.c_str(), entries,
                static_cast<unsigned long long>(packageSize), static_cast<unsigned long long>(bound.Size()));
  return QPACK_OK;
}
