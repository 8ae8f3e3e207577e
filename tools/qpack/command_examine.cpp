// list, info and verify: what a launcher, package stream or bundle archive holds.
#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "arguments.h"
#include "branding.h"
#include "bundle_listing.h"
#include "code_page.h"
#include "commands.h"
#include "exit_status.h"
#include "input_file.h"
#include "package_header.h"
#include "messages.h"
#include "progress.h"
#include "random_access.h"
#include "replace_resources.h"
#include "scratch_directory.h"
#include "utf.h"
#include "verification.h"

namespace {

// Reads the one file operand; returns QPACK_OK or the exit code after a message.
int Load(const Arguments& a, InputFile& input) {
  // Exactly one operand is needed; none or several is a usage fault.
  if (a.operands.size() != 1) return Fail(QPACK_USAGE, "give one launcher, package or bundle file");
  if (std::string error = ReadInput(a.operands[0], input); !error.empty()) return Fail(QPACK_INPUT, error);
  // A fault in the launcher's resources stops the run here, before any decoding.
  if (!input.resourceFault.empty()) return Fail(QPACK_INPUT, input.path + ": " + input.resourceFault);
  return QPACK_OK;
}

// Decodes the input into a scratch file and lists what it holds, keeping nothing else.
int Decode(const Arguments& a, const InputFile& input, BundleListing& listing) {
  ProgressBar bar("decompressing", a.Has("--quiet"));
  ScratchDirectory scratch;
  // An empty name means the decoded bundle could not be written into the scratch directory.
  const std::string bundleFile = BundleFileOf(input, scratch, &bar);
  if (bundleFile.empty()) return Fail(QPACK_OUTPUT, "cannot write into " + scratch.path().string() + ": " + SystemReason());
  // listing.fault may still be set when this returns QPACK_OK. Callers print what was listed
  // before they report the fault.
  if (!ListBundleFile(bundleFile, listing)) return Fail(QPACK_INPUT, input.path + ": cannot be read: " + SystemReason());
  // A size of 0 after a successful read means nothing could be decoded.
  if (listing.size == 0) return Fail(QPACK_INPUT, input.path + ": the package stream cannot be decoded");
  return QPACK_OK;
}

// What a launcher carries of its release's own: version strings, icon sizes, splash size, manifest.
std::vector<std::string> LauncherBranding(const std::string& path) {
  // Failing to open the file or to parse its headers or resources yields no lines at all, so info
  // then prints no branding.
  FileAccess file;
  PeImage image;
  std::vector<ResourceItem> items;
  if (!file.Open(path) || !ParsePeHeaders(file, image).empty() || !CollectResources(image, file, path, items).empty())
    return {};
  return DescribeBranding(items, std::filesystem::path(path).filename().u8string());
}

// A JSON string of UTF-8 text, in ASCII: quotes and backslashes escaped, every other character
// outside printable ASCII as \uXXXX (a pair of them beyond U+FFFF).
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char16_t unit : Utf16(text)) {
    if (unit == u'"' || unit == u'\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
      out += escaped;
    }
  }
  return out + "\"";
}

// Prints one JSON object per run: the file, its kind, the code page number and the entries, each
// on its own line. A comma comes before every entry but the first, so none trails the last.
void PrintJsonListing(const InputFile& input, const BundleListing& listing, const CodePage& codePage) {
  std::printf("{\"file\": %s, \"kind\": \"%s\", \"codepage\": %u, \"entries\": [", JsonString(input.path).c_str(),
              KindName(input.kind), codePage.Number());
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const ListedEntry& e = listing.entries[i];
    // Names are converted from the bundle's code page to text before they are escaped.
    std::printf("%s\n  {\"index\": %zu, \"name\": %s, \"size\": %" PRIu32 ", \"launch\": %s}", i ? "," : "", i,
                JsonString(codePage.Text(e.name)).c_str(), e.size,
                static_cast<int>(i) == listing.LaunchEntry() ? "true" : "false");
  }
  std::printf("\n]}\n");
}

// Prints a table with index and size right-aligned in fixed widths, then the name as ShownText
// renders it, with the launch entry marked.
void PrintListing(const BundleListing& listing, const CodePage& codePage) {
  std::printf("%5s  %10s  %s\n", "index", "size", "name");
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const ListedEntry& e = listing.entries[i];
    std::printf("%5zu  %10" PRIu32 "  %s%s\n", i, e.size, ShownText(codePage.Text(e.name)).c_str(),
                static_cast<int>(i) == listing.LaunchEntry() ? "  (launch)" : "");
  }
}

}  // namespace

int RunList(const std::vector<std::string>& args) {
  Arguments a;
  // For list, --codepage takes a value, while --json and --quiet are switches.
  if (std::string error = ParseArguments(args, {{"--codepage"}, {"--json", "--quiet"}}, a); !error.empty())
    return Fail(QPACK_USAGE, error);
  CodePage codePage;
  if (std::string error = ParseCodePage(a, codePage); !error.empty()) return Fail(QPACK_USAGE, error);
  InputFile input;
  if (const int code = Load(a, input); code != QPACK_OK) return code;
  BundleListing listing;
  if (const int code = Decode(a, input, listing); code != QPACK_OK) return code;
  // The entries read are printed before any fault is reported, so a broken archive is listed as
  // far as it goes and the run then fails.
  if (a.Has("--json")) PrintJsonListing(input, listing, codePage);
  else PrintListing(listing, codePage);
  if (!listing.fault.empty()) return Fail(QPACK_INPUT, input.path + ": the bundle archive is not complete: " + listing.fault);
  return QPACK_OK;
}

int RunInfo(const std::vector<std::string>& args) {
  Arguments a;
  // info takes no valued options, only --quiet.
  if (std::string error = ParseArguments(args, {{}, {"--quiet"}}, a); !error.empty()) return Fail(QPACK_USAGE, error);
  if (a.operands.size() != 1) return Fail(QPACK_USAGE, "give one launcher, package or bundle file");
  InputFile input;
  // Calls ReadInput directly rather than Load, so a launcher's own branding is shown before its
  // resource fault ends the run.
  if (std::string error = ReadInput(a.operands[0], input); !error.empty()) return Fail(QPACK_INPUT, error);
  std::printf("file: %s (%s)\n", input.path.c_str(), KindName(input.kind));
  if (input.kind == InputKind::Launcher) {
    // What the launcher carries of its own is shown even when it carries no package yet.
    std::printf("executable: %s, machine 0x%04x\n", input.pe32Plus ? "PE32+" : "PE32", input.machine);
    for (const std::string& line : LauncherBranding(input.path)) std::printf("%s\n", ShownText(line).c_str());
    // The package resource line needs resources that parsed, so a resource fault stops the run
    // here.
    if (!input.resourceFault.empty()) return Fail(QPACK_INPUT, input.path + ": " + input.resourceFault);
    std::printf("package resource: \"PACKAGE\" 105, language 0x%04x, code page %" PRIu32 ", %" PRIu64 " bytes\n",
                input.packageLanguage, input.packageCodePage, input.packageSize);
  }
  // A bare bundle archive has no package stream, hence no package header to show.
  if (input.kind != InputKind::Bundle) {
    PackageHeader header;
    if (!ReadPackageHeader(input, header)) return Fail(QPACK_INPUT, "the package stream is shorter than its header");
    const LzmaProperties p = SplitProperties(header.properties);
    std::printf("package header: properties 0x%02x (lc %u, lp %u, pb %u), dictionary %" PRIu32 " bytes, size %" PRIu64 " bytes\n",
                header.properties, p.lc, p.lp, p.pb, header.dictionarySize, header.uncompressedSize);
    // Subtracting PACKAGE_HEADER_SIZE leaves the count of compressed bytes alone.
    std::printf("package stream: %" PRIu64 " bytes after the header\n", input.packageSize - PACKAGE_HEADER_SIZE);
  }
  BundleListing listing;
  if (const int code = Decode(a, input, listing); code != QPACK_OK) return code;
  // The 32-bit entry sizes are summed in 64 bits, so many large entries cannot wrap the total.
  std::uint64_t data = 0;
  for (const ListedEntry& e : listing.entries) data += e.size;
  std::printf("bundle header: \"HEN\", entryCount %" PRId32 ", launchFlag %" PRIu32 ", launchIndex %" PRId32 "\n",
              listing.entryCount, listing.launchFlag, listing.launchIndex);
  // size - end is what lies after the last whole entry: trailing bytes, or the remains of a
  // damaged entry.
  std::printf("bundle archive: %" PRIu64 " bytes, %zu entries holding %" PRIu64 " bytes, %" PRIu64 " bytes after the last\n",
              listing.size, listing.entries.size(), data, listing.size - listing.end);
  // The header and totals are printed first, so they show even for an incomplete archive.
  if (!listing.fault.empty()) return Fail(QPACK_INPUT, "the bundle archive is not complete: " + listing.fault);
  return QPACK_OK;
}

int RunVerify(const std::vector<std::string>& args) {
  Arguments a;
  if (std::string error = ParseArguments(args, {{"--codepage"}, {"--quiet"}}, a); !error.empty())
    return Fail(QPACK_USAGE, error);
  CodePage codePage;
  if (std::string error = ParseCodePage(a, codePage); !error.empty()) return Fail(QPACK_USAGE, error);
  if (a.operands.size() != 1) return Fail(QPACK_USAGE, "give one launcher, package or bundle file");
  InputFile input;
  if (std::string error = ReadInput(a.operands[0], input); !error.empty()) return Fail(QPACK_INPUT, error);
  ProgressBar bar("decompressing", a.Has("--quiet"));
  BundleListing listing;
  // Verify fills listing as well as returning the findings. Notes are printed but do not count as
  // faults.
  const std::vector<Finding> findings = Verify(input, &bar, codePage, listing);
  std::size_t faults = 0;
  for (const Finding& f : findings) {
    std::printf("%s: %s: %s\n", input.path.c_str(), f.fault ? "fault" : "note", ShownText(f.message).c_str());
    // fault is a bool, so this adds 1 for each fault and 0 for each note.
    faults += f.fault;
  }
  if (!a.Has("--quiet")) {
    std::printf("%s: checked: %s\n", input.path.c_str(), VERIFY_CHECKED);
    std::printf("%s: not visible: %s\n", input.path.c_str(), VERIFY_UNSEEN);
  }
  // Any fault ends the run with QPACK_FAULTS after the count line, such as "1 fault" or "3
  // faults".
  if (faults) {
    std::printf("%s: %zu fault%s\n", input.path.c_str(), faults, faults == 1 ? "" : "s");
    return QPACK_FAULTS;
  }
  // This is reached only with no fault, and it indexes entries by LaunchEntry() without a check of
  // its own. It therefore needs Verify to report as a fault any launch index outside the list.
  std::printf("%s: OK, %zu entries, launch entry %s\n", input.path.c_str(), listing.entries.size(),
              ShownText(codePage.Text(listing.entries[static_cast<std::size_t>(listing.LaunchEntry())].name)).c_str());
  return QPACK_OK;
}
