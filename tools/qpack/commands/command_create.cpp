// create: files (or a package made before) to a launcher; package: files to a package stream only.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "arguments.h"
#include "binding.h"
#include "bundle_input.h"
#include "code_page.h"
#include "concurrency.h"
#include "commands.h"
#include "default_launcher.h"
#include "elevation_check.h"
#include "payload_programs.h"
#include "exit_status.h"
#include "file_bytes.h"
#include "branding.h"
#include "launcher_image.h"
#include "launcher_output.h"
#include "messages.h"
#include "package_writer.h"
#include "progress.h"
#include "random_access.h"
#include "scratch_directory.h"
#include "sliced_package.h"
#include "zstd_package.h"
#include "signing.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned long long MAX_DICTIONARY = 1536ULL << 20;  // liblzma's LZMA1 limit
// A sliced package's slices by default: the size at which slicing costs about 4 % of the package
// against one stream, with enough slices to keep the machine's processors busy from 300 MB on.
constexpr unsigned long long DEFAULT_SLICE_SIZE = 64ULL << 20;
constexpr unsigned long long MAX_SLICE_SIZE = 1536ULL << 20;
constexpr unsigned long long MAX_THREADS = 64;
constexpr unsigned long long MAX_ZSTD_LEVEL = 19;
// Below this, a bundle that does not compress unpacks within a second whatever its codec.
constexpr std::uint64_t NOTED_BUNDLE_SIZE = std::uint64_t{16} << 20;

ArgumentRules PackRules() {
  ArgumentRules rules{{"--launch", "--output", "--level", "--dictionary", "--launcher", "--package", "--codepage",
                       "--block-size", "--threads", "--codec"},
                      {"--extreme", "--x64", "--quiet", "--parallel"}};
  rules.withValue.insert(BRANDING_OPTIONS.begin(), BRANDING_OPTIONS.end());
  rules.withValue.insert(SIGNING_OPTIONS.begin(), SIGNING_OPTIONS.end());
  return rules;
}

struct PackRequest {
  Arguments arguments;
  PackageOptions options;
  CodePage codePage;
  Branding branding;
  SigningRequest signing;
};

// --parallel, --block-size and --threads: a sliced package, compressed side by side.
int ParseSlicing(const Arguments& a, PackageOptions& options) {
  if (!a.Has("--parallel")) {
    if (a.Has("--block-size") || a.Has("--threads"))
      return Fail(QPACK_USAGE, "--block-size and --threads go with --parallel (see qpack create --help)");
    return QPACK_OK;
  }
  unsigned long long number = DEFAULT_SLICE_SIZE;
  if (a.Has("--block-size") && !ParseCount(a.Value("--block-size"), MIN_SLICE_SIZE, MAX_SLICE_SIZE, number))
    return Fail(QPACK_USAGE, "--block-size takes 1M to 1536M");
  options.sliceSize = static_cast<std::uint32_t>(number);
  number = ProcessorCount();
  if (a.Has("--threads") && !ParseCount(a.Value("--threads"), 1, MAX_THREADS, number))
    return Fail(QPACK_USAGE, "--threads takes 1 to 64");
  options.threads = static_cast<unsigned>(number);
  return QPACK_OK;
}

// --codec zstd: a Zstandard package, compressed by a worker for each processor (or --threads), at
// --level 1 to 19; LZMA's own options do not go with it.
int ParseZstd(const Arguments& a, PackageOptions& options) {
  if (a.Has("--dictionary") || a.Has("--extreme") || a.Has("--parallel") || a.Has("--block-size"))
    return Fail(QPACK_USAGE, "--dictionary, --extreme, --parallel and --block-size are LZMA's: a Zstandard package is "
                             "one frame, whose decoder outruns the writing of its files (see qpack create --help)");
  options.codec = PackageCodec::Zstd;
  unsigned long long number = 0;
  if (a.Has("--level")) {
    if (!ParseCount(a.Value("--level"), 1, MAX_ZSTD_LEVEL, number)) return Fail(QPACK_USAGE, "--level takes 1 to 19 with --codec zstd");
    options.zstdLevel = static_cast<int>(number);
  }
  number = ProcessorCount();
  if (a.Has("--threads") && !ParseCount(a.Value("--threads"), 1, MAX_THREADS, number))
    return Fail(QPACK_USAGE, "--threads takes 1 to 64");
  options.threads = static_cast<unsigned>(number);
  return QPACK_OK;
}

// Parses the command line of create or package; QPACK_OK or the usage fault's code. create may
// take a package stream made before (--package) instead of files and compression options.
int ParsePackArguments(const std::vector<std::string>& args, bool creating, PackRequest& request) {
  Arguments& a = request.arguments;
  if (std::string error = ParseArguments(args, PackRules(), a); !error.empty()) return Fail(QPACK_USAGE, error);
  std::vector<std::string> launcherOptions = {"--package", "--launcher", "--x64"};
  launcherOptions.insert(launcherOptions.end(), BRANDING_OPTIONS.begin(), BRANDING_OPTIONS.end());
  launcherOptions.insert(launcherOptions.end(), SIGNING_OPTIONS.begin(), SIGNING_OPTIONS.end());
  for (const std::string& option : launcherOptions) {
    if (!creating && a.Has(option)) return Fail(QPACK_USAGE, "package takes no " + option + " (see qpack package --help)");
  }
  if (std::string error = ParseBranding(a, request.branding); !error.empty()) return Fail(QPACK_USAGE, error);
  if (std::string error = ParseSigning(a, request.signing); !error.empty()) return Fail(QPACK_USAGE, error);
  if (a.Has("--launcher") && a.Has("--x64"))
    return Fail(QPACK_USAGE, "--launcher names the launcher, --x64 picks the default x86_64 one: give one of them");
  if (std::string error = ParseCodePage(a, request.codePage); !error.empty()) return Fail(QPACK_USAGE, error);
  if (a.Has("--package")) {
    if (a.Value("--package").empty() || a.Value("--output").empty() || !a.operands.empty() || a.Has("--launch") ||
        a.Has("--level") || a.Has("--dictionary") || a.Has("--extreme") || a.Has("--codepage") ||
        a.Has("--parallel") || a.Has("--block-size") || a.Has("--threads") || a.Has("--codec")) {
      return Fail(QPACK_USAGE, "--package takes a package stream in place of files, names and compression options "
                               "(see qpack create --help)");
    }
    return QPACK_OK;
  }
  if (a.Value("--launch").empty() || a.Value("--output").empty() || a.operands.empty())
    return Fail(QPACK_USAGE, "--launch, --output and a folder or files are needed (see qpack --help)");
  if (a.Has("--codec") && a.Value("--codec") != "lzma") {
    if (a.Value("--codec") != "zstd") return Fail(QPACK_USAGE, "--codec takes lzma or zstd");
    return ParseZstd(a, request.options);
  }
  unsigned long long number = 0;
  if (a.Has("--level")) {
    if (!ParseCount(a.Value("--level"), 0, 9, number)) return Fail(QPACK_USAGE, "--level takes 0 to 9");
    request.options.preset = static_cast<std::uint32_t>(number);
  }
  if (a.Has("--dictionary")) {
    if (!ParseCount(a.Value("--dictionary"), 4096, MAX_DICTIONARY, number))
      return Fail(QPACK_USAGE, "--dictionary takes 4K to 1536M");
    request.options.dictionarySize = static_cast<std::uint32_t>(number);
  }
  request.options.extreme = a.Has("--extreme");
  return ParseSlicing(a, request.options);
}

// Whether two paths name the same file: the same object where both exist, else the same place.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

// The output must not be one of the inputs: writing it would replace what is being read.
int CheckOutputApart(const Arguments& a, const std::string& launcherPath) {
  const fs::path output = a.Value("--output");
  std::vector<fs::path> inputs;
  if (!launcherPath.empty()) inputs.emplace_back(launcherPath);
  if (a.Has("--package")) inputs.emplace_back(a.Value("--package"));
  for (const std::string& operand : a.operands) {
    std::error_code error;
    if (fs::is_directory(operand, error)) {
      for (const auto& entry : fs::directory_iterator(operand, error)) inputs.push_back(entry.path());
    } else {
      inputs.emplace_back(operand);
    }
  }
  for (const fs::path& input : inputs) {
    if (SameFile(output, input))
      return Fail(QPACK_USAGE, "--output " + output.string() + " is also an input (" + input.string() +
                                   "); writing it would replace what is read: choose another output");
  }
  return QPACK_OK;
}

// Receives the package stream into a file as it is made.
class FileSink : public PackageOutput {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    size_ += count;
    return std::fwrite(bytes, 1, count, file_) == count;
  }
  // The index's place lies within the first 16 KiB of the stream.
  bool WriteAt(std::uint64_t at, const std::uint8_t* bytes, std::size_t count) override {
    return std::fseek(file_, static_cast<long>(at), SEEK_SET) == 0 && std::fwrite(bytes, 1, count, file_) == count &&
           std::fseek(file_, 0, SEEK_END) == 0;
  }
  std::uint64_t Size() const { return size_; }

 private:
  std::FILE* file_;
  std::uint64_t size_ = 0;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Compresses the files into the package stream file `packageFile`, reading each file while
// compressing; `shownName` is the output a person asked for; `launch` receives the launch entry.
// Returns QPACK_OK or the exit code after a message (the file may then be partial).
// Notes in one line how many programs of the payload Windows' policies would take for unsigned.
void NoteUnsignedPayload(const std::vector<InputEntry>& files) {
  std::size_t programs = 0;
  std::size_t unsignedOnes = 0;
  for (const InputEntry& file : files) {
    FileAccess access;
    PayloadProgram program;
    if (!access.Open(file.path.string()) || !ExaminePayloadFile(file.name, access, program)) continue;
    ++programs;
    unsignedOnes += TakenForUnsigned(program) ? 1 : 0;
  }
  if (unsignedOnes == 0) return;
  std::fprintf(stderr,
               "qpack: note: %zu of the payload's %zu programs %s unsigned, which Smart App Control and WDAC policies "
               "block when the setup program starts or loads them (qpack verify --require-signed-payload names them "
               "and fails on them)\n",
               unsignedOnes, programs, unsignedOnes == 1 ? "is" : "are");
}

// Notes when LZMA gained less than 5 % on a large bundle: its files hardly compress (cabinets, media,
// archives), and LZMA decodes such data a byte at a time, where a Zstandard package of about the
// same size stores them as they are.
void NoteIncompressible(std::uint64_t bundleSize, std::uint64_t packageSize) {
  if (bundleSize < NOTED_BUNDLE_SIZE || packageSize * 100 < bundleSize * 95) return;
  std::fprintf(stderr,
               "qpack: note: the package is %.1f %% of the bundle's size: its files hardly compress, and LZMA decodes "
               "such data at about 15 MB/s; --codec zstd makes a package of about the same size that unpacks many "
               "times faster\n",
               100.0 * static_cast<double>(packageSize) / static_cast<double>(bundleSize));
}

int MakePackage(const PackRequest& request, const std::string& packageFile, const std::string& shownName,
                std::uint64_t& packageSize, std::size_t& entries, InputEntry& launch) {
  const Arguments& a = request.arguments;
  BundleInput input;
  if (std::string error = ReadBundleInput(a.operands, a.Value("--launch"), request.codePage, input); !error.empty())
    return Fail(QPACK_INPUT, error);
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(packageFile.c_str(), "wb"));
  if (!out) return Fail(QPACK_OUTPUT, "cannot write " + shownName + ": " + SystemReason());
  ProgressBar bar("compressing", a.Has("--quiet"));
  PackageOptions options = request.options;
  options.progress = [&](std::uint64_t done, std::uint64_t total) { bar.Update(done, total); };
  BundleStream bundle(input);
  FileSink sink(out.get());
  const bool made = EncodePackageStream(bundle, input.bundleSize, options, sink);
  if (!bundle.Error().empty()) return Fail(QPACK_INPUT, bundle.Error());
  if (!made && std::ferror(out.get())) return Fail(QPACK_OUTPUT, "cannot write " + shownName + ": " + SystemReason());
  if (!made) return Fail(QPACK_INPUT, "the encoder refused to compress with these options (or ran out of memory)");
  if (std::fclose(out.release()) != 0) return Fail(QPACK_OUTPUT, "cannot write " + shownName + ": " + SystemReason());
  packageSize = sink.Size();
  entries = input.files.size();
  if (!a.Has("--quiet")) NoteUnsignedPayload(input.files);
  if (!a.Has("--quiet") && options.codec == PackageCodec::Lzma) NoteIncompressible(input.bundleSize, packageSize);
  launch = input.files[static_cast<std::size_t>(input.launchIndex)];
  return QPACK_OK;
}

// A package stream made before (qpack package), checked for the header a launcher needs; `sliced`
// and `zstd` tell whether it is a sliced or a Zstandard package.
int TakePackage(const std::string& path, std::uint64_t& packageSize, bool& sliced, bool& zstd) {
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
  if (!in) return Fail(QPACK_INPUT, path + ": cannot be read: " + SystemReason());
  std::uint8_t header[PACKAGE_HEADER_SIZE];
  if (std::fread(header, 1, sizeof header, in.get()) != sizeof header || !SizeOfFile(in.get(), packageSize))
    return Fail(QPACK_INPUT, path + ": shorter than a package stream's header");
  if (ParsePackageHeader(header).uncompressedSize > UINT32_MAX || std::memcmp(header, "MZ", 2) == 0 ||
      std::memcmp(header, "HEN", 3) == 0) {
    return Fail(QPACK_INPUT, path + ": not a package stream (qpack verify tells more)");
  }
  sliced = IsSlicedPackage(ParsePackageHeader(header));
  zstd = IsZstdPackage(ParsePackageHeader(header));
  return QPACK_OK;
}

// Warns when the setup program asks for more rights than the launcher does (a package made before
// is not looked into: qpack verify notes it).
void WarnOfElevationExposure(const InputEntry& launch, const std::vector<ResourceItem>& items) {
  FileAccess program;
  if (!program.Open(launch.path.string())) return;
  const std::string name = launch.path.filename().u8string();
  const std::string exposure =
      ElevationExposure(name, LaunchEntryElevation(name, ProgramExecutionLevel(program), Is32BitProgram(program)),
                        LauncherExecutionLevel(items));
  if (!exposure.empty()) std::fprintf(stderr, "qpack: warning: %s\n", exposure.c_str());
}

}  // namespace

int RunPackage(const std::vector<std::string>& args) {
  PackRequest request;
  if (const int code = ParsePackArguments(args, false, request); code != QPACK_OK) return code;
  if (const int code = CheckOutputApart(request.arguments, {}); code != QPACK_OK) return code;
  // Written beside the output, then renamed: the output is whole or untouched.
  const std::string output = request.arguments.Value("--output");
  ScratchDirectory work(output);
  const std::string partial = work.File("package");
  std::uint64_t packageSize = 0;
  std::size_t entries = 0;
  InputEntry launch;
  if (const int code = MakePackage(request, partial, output, packageSize, entries, launch); code != QPACK_OK)
    return code;
  if (!MoveOver(partial, output)) return Fail(QPACK_OUTPUT, "cannot write " + output + ": " + SystemReason());
  return QPACK_OK;
}

int RunCreate(const std::vector<std::string>& args) {
  PackRequest request;
  if (const int code = ParsePackArguments(args, true, request); code != QPACK_OK) return code;
  const Arguments& a = request.arguments;
  std::string packageFile;
  std::uint64_t packageSize = 0;
  bool sliced = request.options.sliceSize != 0;
  bool zstd = request.options.codec == PackageCodec::Zstd;
  if (a.Has("--package")) {
    packageFile = a.Value("--package");
    if (const int code = TakePackage(packageFile, packageSize, sliced, zstd); code != QPACK_OK) return code;
  }
  // A Zstandard package goes into the Zstandard launcher, the only one that decodes it.
  const std::string launcherPath = a.Has("--launcher") ? a.Value("--launcher") : DefaultLauncher(a.Has("--x64"), zstd);
  if (launcherPath.empty()) return Fail(QPACK_INPUT, "no launcher executable found: give one with --launcher");
  if (const int code = CheckOutputApart(a, launcherPath); code != QPACK_OK) return code;
  if (std::string fault = SigningInputFault(request.signing); !fault.empty()) return Fail(QPACK_INPUT, fault);
  LauncherImage launcher;
  if (std::string error = OpenLauncher(launcherPath, launcher); !error.empty()) return Fail(QPACK_INPUT, error);
  // Branded before anything is compressed: a faulty icon or picture costs no packing.
  std::vector<ResourceItem> items;
  if (std::string error = CollectLauncherResources(launcher, items); !error.empty())
    return Fail(QPACK_INPUT, launcherPath + ": " + error);
  if (zstd && !DecodesZstd(items))
    return Fail(QPACK_INPUT, launcherPath + ": does not decode Zstandard packages (it carries no \"ZSTD\" 113): give the "
                             "Zstandard launcher, launcher_zstd_base.exe of its build, or leave --launcher out");
  request.branding.fileName = fs::path(a.Value("--output")).filename().u8string();
  std::vector<std::string> cleared;
  if (std::string error = ApplyBranding(request.branding, items, cleared); !error.empty()) return Fail(QPACK_INPUT, error);
  if (!cleared.empty() && !a.Has("--quiet")) std::fprintf(stderr, "qpack: note: %s\n", ClearedStringsNote(cleared).c_str());

  // The package goes to a scratch file first: the executable's layout depends on its size.
  const std::string output = a.Value("--output");
  ScratchDirectory scratch;
  std::size_t entries = 0;
  InputEntry launch;
  if (!a.Has("--package")) {
    packageFile = scratch.File("package.tmp");
    if (const int code = MakePackage(request, packageFile, output, packageSize, entries, launch); code != QPACK_OK)
      return code;
  }
  if (!launch.name.empty()) WarnOfElevationExposure(launch, items);
  if (packageSize > UINT32_MAX) return Fail(QPACK_INPUT, "the package stream is 4 GiB or more; a launcher cannot carry it");

  ImagePieces bound;
  bool certificateRemoved = false;
  SetPackage(items, ExternalData{packageFile, 0, static_cast<std::uint32_t>(packageSize)}, sliced);
  if (std::string error = LayOutLauncher(launcher, items, bound, certificateRemoved); !error.empty())
    return Fail(QPACK_INPUT, launcherPath + ": " + error);
  if (std::string why = TooLargeToLoad(ImageSizeOf(bound)); !why.empty()) return Fail(QPACK_TOO_LARGE, output + ": " + why);
  if (certificateRemoved && !request.signing.Requested())
    std::fprintf(stderr, "qpack: warning: %s was signed; binding breaks a signature, so the output carries none "
                         "(sign it with qpack sign)\n", launcherPath.c_str());
  if (const int code = WriteLauncherOutput(bound, launcher, request.signing, output); code != QPACK_OK) return code;
  if (!a.Has("--quiet"))
    std::printf("%s: package %llu bytes%s, launcher %llu bytes\n", output.c_str(),
                static_cast<unsigned long long>(packageSize),
                a.Has("--package") ? "" : (", " + std::to_string(entries) + " entries").c_str(),
                static_cast<unsigned long long>(bound.Size()));
  return QPACK_OK;
}
