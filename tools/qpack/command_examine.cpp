// list, info and verify: what a launcher, package stream or bundle archive holds.
#include <cinttypes>
#include <cstdio>

#include "arguments.h"
#include "bundle_listing.h"
#include "commands.h"
#include "exit_status.h"
#include "input_file.h"
#include "package_header.h"
#include "progress.h"
#include "scratch_directory.h"
#include "verification.h"

namespace {

// Reads the one file operand; returns QPACK_OK or the exit code after a message.
int Load(const Arguments& a, InputFile& input) {
  if (a.operands.size() != 1) return Fail(QPACK_USAGE, "give one launcher, package or bundle file");
  if (std::string error = ReadInput(a.operands[0], input); !error.empty()) return Fail(QPACK_INPUT, error);
  if (!input.resourceFault.empty()) return Fail(QPACK_INPUT, input.path + ": " + input.resourceFault);
  return QPACK_OK;
}

// Decodes the input into a scratch file and lists what it holds, keeping nothing else.
int Decode(const Arguments& a, const InputFile& input, BundleListing& listing) {
  ProgressBar bar("decompressing", a.Has("--quiet"));
  ScratchDirectory scratch;
  const std::string bundleFile = BundleFileOf(input, scratch, &bar);
  if (bundleFile.empty()) return Fail(QPACK_OUTPUT, "cannot write into " + scratch.path().string());
  if (!ListBundleFile(bundleFile, listing)) return Fail(QPACK_INPUT, input.path + ": cannot be read");
  if (listing.size == 0) return Fail(QPACK_INPUT, input.path + ": the package stream cannot be decoded");
  return QPACK_OK;
}

// A JSON string: the name's bytes, with those outside printable ASCII as \u00XX (Latin-1).
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void PrintJsonListing(const InputFile& input, const BundleListing& listing) {
  std::printf("{\"file\": %s, \"kind\": \"%s\", \"entries\": [", JsonString(input.path).c_str(), KindName(input.kind));
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const ListedEntry& e = listing.entries[i];
    std::printf("%s\n  {\"index\": %zu, \"name\": %s, \"size\": %" PRIu32 ", \"launch\": %s}", i ? "," : "", i,
                JsonString(e.name).c_str(), e.size, static_cast<int>(i) == listing.LaunchEntry() ? "true" : "false");
  }
  std::printf("\n]}\n");
}

void PrintListing(const BundleListing& listing) {
  std::printf("%5s  %10s  %s\n", "index", "size", "name");
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const ListedEntry& e = listing.entries[i];
    std::printf("%5zu  %10" PRIu32 "  %s%s\n", i, e.size, e.name.c_str(),
                static_cast<int>(i) == listing.LaunchEntry() ? "  (launch)" : "");
  }
}

}  // namespace

int RunList(const std::vector<std::string>& args) {
  Arguments a;
  if (std::string error = ParseArguments(args, {{}, {"--json", "--quiet"}}, a); !error.empty()) return Fail(QPACK_USAGE, error);
  InputFile input;
  if (const int code = Load(a, input); code != QPACK_OK) return code;
  BundleListing listing;
  if (const int code = Decode(a, input, listing); code != QPACK_OK) return code;
  if (a.Has("--json")) PrintJsonListing(input, listing);
  else PrintListing(listing);
  if (!listing.fault.empty()) return Fail(QPACK_INPUT, input.path + ": the bundle archive is not complete: " + listing.fault);
  return QPACK_OK;
}

int RunInfo(const std::vector<std::string>& args) {
  Arguments a;
  if (std::string error = ParseArguments(args, {{}, {"--quiet"}}, a); !error.empty()) return Fail(QPACK_USAGE, error);
  InputFile input;
  if (const int code = Load(a, input); code != QPACK_OK) return code;
  std::printf("file: %s (%s)\n", input.path.c_str(), KindName(input.kind));
  if (input.kind == InputKind::Launcher) {
    std::printf("executable: %s, machine 0x%04x\n", input.pe32Plus ? "PE32+" : "PE32", input.machine);
    std::printf("package resource: \"PACKAGE\" 105, language 0x%04x, code page %" PRIu32 ", %" PRIu64 " bytes\n",
                input.packageLanguage, input.packageCodePage, input.packageSize);
  }
  if (input.kind != InputKind::Bundle) {
    PackageHeader header;
    if (!ReadPackageHeader(input, header)) return Fail(QPACK_INPUT, "the package stream is shorter than its header");
    const LzmaProperties p = SplitProperties(header.properties);
    std::printf("package header: properties 0x%02x (lc %u, lp %u, pb %u), dictionary %" PRIu32 " bytes, size %" PRIu64 " bytes\n",
                header.properties, p.lc, p.lp, p.pb, header.dictionarySize, header.uncompressedSize);
    std::printf("package stream: %" PRIu64 " bytes after the header\n", input.packageSize - PACKAGE_HEADER_SIZE);
  }
  BundleListing listing;
  if (const int code = Decode(a, input, listing); code != QPACK_OK) return code;
  std::uint64_t data = 0;
  for (const ListedEntry& e : listing.entries) data += e.size;
  std::printf("bundle header: \"HEN\", entryCount %" PRId32 ", launchFlag %" PRIu32 ", launchIndex %" PRId32 "\n",
              listing.entryCount, listing.launchFlag, listing.launchIndex);
  std::printf("bundle archive: %" PRIu64 " bytes, %zu entries holding %" PRIu64 " bytes, %" PRIu64 " bytes after the last\n",
              listing.size, listing.entries.size(), data, listing.size - listing.end);
  if (!listing.fault.empty()) return Fail(QPACK_INPUT, "the bundle archive is not complete: " + listing.fault);
  return QPACK_OK;
}

int RunVerify(const std::vector<std::string>& args) {
  Arguments a;
  if (std::string error = ParseArguments(args, {{}, {"--quiet"}}, a); !error.empty()) return Fail(QPACK_USAGE, error);
  if (a.operands.size() != 1) return Fail(QPACK_USAGE, "give one launcher, package or bundle file");
  InputFile input;
  if (std::string error = ReadInput(a.operands[0], input); !error.empty()) return Fail(QPACK_INPUT, error);
  ProgressBar bar("decompressing", a.Has("--quiet"));
  BundleListing listing;
  const std::vector<Finding> findings = Verify(input, &bar, listing);
  std::size_t faults = 0;
  for (const Finding& f : findings) {
    std::printf("%s: %s: %s\n", input.path.c_str(), f.fault ? "fault" : "note", f.message.c_str());
    faults += f.fault;
  }
  if (faults) {
    std::printf("%s: %zu fault%s\n", input.path.c_str(), faults, faults == 1 ? "" : "s");
    return QPACK_FAULTS;
  }
  std::printf("%s: OK, %zu entries, launch entry %s\n", input.path.c_str(), listing.entries.size(),
              listing.entries[static_cast<std::size_t>(listing.LaunchEntry())].name.c_str());
  return QPACK_OK;
}
