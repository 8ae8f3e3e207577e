// list, info and verify: what a launcher, package stream or bundle archive holds.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "arguments.h"
#include "authenticode.h"
#include "binding.h"
#include "branding.h"
#include "bundle_listing.h"
#include "code_page.h"
#include "commands.h"
#include "exit_status.h"
#include "input_file.h"
#include "json_text.h"
#include "package_header.h"
#include "messages.h"
#include "progress.h"
#include "random_access.h"
#include "replace_resources.h"
#include "scratch_directory.h"
#include "verification.h"
#include "zstd_package.h"

namespace {

// Reads the one file operand; returns QPACK_OK or the exit code after a message.
int Load(const Arguments& a, InputFile& input) {
  // Exactly one operand is accepted. A resource fault found while reading is turned into a failure
  // here, prefixed with the input's path so that the message names the file.
  if (a.operands.size() != 1) return Fail(QPACK_USAGE, "give one launcher, package or bundle file");
  if (std::string error = ReadInput(a.operands[0], input); !error.empty()) return Fail(QPACK_INPUT, error);
  if (!input.resourceFault.empty()) return Fail(QPACK_INPUT, input.path + ": " + input.resourceFault);
  return QPACK_OK;
}

// Decodes the input into a scratch file and lists what it holds, and with `programs` the payload's
// programs (their names shown from `codePage`), keeping nothing else.
int Decode(const Arguments& a, const InputFile& input, BundleListing& listing,
           std::vector<PayloadProgram>* programs = nullptr, const CodePage& codePage = CodePage()) {
  // --quiet silences the bar. The scratch directory is a local of this call, so the decoded bundle
  // file is used only within it.
  ProgressBar bar("decompressing", a.Has("--quiet"));
  ScratchDirectory scratch;
  const std::string bundleFile = BundleFileOf(input, scratch, &bar);
  // An empty name from BundleFileOf is read as a failure to write into the scratch directory, so
  // the exit code is QPACK_OUTPUT, not QPACK_INPUT.
  if (bundleFile.empty()) return Fail(QPACK_OUTPUT, "cannot write into " + scratch.path().string() + ": " + SystemReason());
  if (!ListBundleFile(bundleFile, listing)) return Fail(QPACK_INPUT, input.path + ": cannot be read: " + SystemReason());
  // A listing of size zero means nothing could be decoded. A listing that has a fault but a
  // nonzero size passes, and RunList and RunInfo report its fault after printing what was read.
  if (listing.size == 0) return Fail(QPACK_INPUT, input.path + ": the package stream cannot be decoded");
  FileAccess bundle;
  // Programs are examined only when the caller asks for them and the bundle file opens; otherwise
  // *programs is left as passed and the call still returns QPACK_OK.
  if (programs != nullptr && bundle.Open(bundleFile)) *programs = PayloadProgramsOf(bundle, listing, codePage);
  return QPACK_OK;
}

// What a launcher carries of its release's own: version strings, icon sizes, splash size, manifest.
// The launcher's resources; none where they cannot be read.
std::vector<ResourceItem> LauncherItems(const std::string& path) {
  // A failure to open the file, parse its headers or collect its resources all give an empty
  // vector, so callers cannot tell a launcher without resources from an unreadable one.
  FileAccess file;
  PeImage image;
  std::vector<ResourceItem> items;
  if (!file.Open(path) || !ParsePeHeaders(file, image).empty() || !CollectResources(image, file, path, items).empty())
    return {};
  return items;
}

// With no items the result is no lines, so an unreadable launcher shows no branding rather than an
// error.
std::vector<std::string> LauncherBranding(const std::string& path) {
  const std::vector<ResourceItem> items = LauncherItems(path);
  if (items.empty()) return {};
  return DescribeBranding(items, std::filesystem::path(path).filename().u8string());
}

// Only the low byte is shown: 0x1ff prints as "0xff". The 8-byte buffer holds the four characters
// and the terminator.
std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value & 0xFF);
  return text;
}

// Renders the byte SplitProperties returns in the form "lc 3, lp 0, pb 2", and SlicesText and
// RunInfo share that wording.
std::string PropertiesText(std::uint8_t properties) {
  const LzmaProperties p = SplitProperties(properties);
  return "lc " + std::to_string(p.lc) + ", lp " + std::to_string(p.lp) + ", pb " + std::to_string(p.pb);
}

// A sliced package's index: how many slices of what size, their properties, their data's lengths.
std::string SlicesText(const SliceIndex& index) {
  // Slice k's compressed length is start[k + 1] - start[k], so start holds sliceCount + 1 offsets.
  // With no slices, smallest stays UINT64_MAX, which is why the range is appended only when
  // sliceCount > 0.
  std::uint64_t smallest = UINT64_MAX;
  std::uint64_t largest = 0;
  for (std::uint32_t k = 0; k < index.sliceCount; ++k) {
    smallest = std::min(smallest, index.start[k + 1] - index.start[k]);
    largest = std::max(largest, index.start[k + 1] - index.start[k]);
  }
  // For example, 3 slices with start {0, 100, 250, 300} have lengths 100, 150 and 50, reported as
  // "compressed to 50 to 150 bytes each".
  std::string text = "slices: " + std::to_string(index.sliceCount) + " of " + std::to_string(index.sliceSize) +
                     " bytes";
  // The last slice's decoded size is asked of DecodedSize rather than taken as sliceSize.
  if (index.sliceCount > 0)
    text += " (the last " + std::to_string(index.DecodedSize(index.sliceCount - 1)) + "), properties " +
            Hex2(index.properties) + " (" + PropertiesText(index.properties) + "), compressed to " +
            std::to_string(smallest) + " to " + std::to_string(largest) + " bytes each";
  return text;
}

std::string SlicesJson(const SliceIndex& index) {
  // The lengths array is built by hand, with ", " before every element but the first. It goes in
  // through Raw so that it is not quoted: start {0, 100, 250, 300} gives "[100, 150, 50]".
  std::string lengths = "[";
  for (std::uint32_t k = 0; k < index.sliceCount; ++k)
    lengths += (k ? ", " : "") + std::to_string(index.start[k + 1] - index.start[k]);
  return JsonObject()
      .Number("count", index.sliceCount)
      .Number("size", index.sliceSize)
      .Number("properties", index.properties)
      .Raw("lengths", lengths + "]")
      .Json();
}

// A 16-bit number as 0x and four hexadecimal digits.
std::string Hex4(unsigned value) {
  // Masks to 16 bits, so 0x1234 and 0x11234 both print as "0x1234".
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value & 0xFFFF);
  return text;
}

// Names are converted through the code page before JSON quoting. Each entry after the first is
// preceded by a comma and a newline, so the array closes cleanly even when it is empty.
void PrintJsonListing(const InputFile& input, const BundleListing& listing, const CodePage& codePage) {
  std::printf("{\"file\": %s, \"kind\": \"%s\", \"codepage\": %u, \"entries\": [", JsonString(input.path).c_str(),
              KindName(input.kind), codePage.Number());
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const ListedEntry& e = listing.entries[i];
    // The launch flag is true only for the index equal to LaunchEntry(), compared as int, so a
    // negative LaunchEntry marks no entry.
    std::printf("%s\n  {\"index\": %zu, \"name\": %s, \"size\": %" PRIu32 ", \"launch\": %s}", i ? "," : "", i,
                JsonString(codePage.Text(e.name)).c_str(), e.size,
                static_cast<int>(i) == listing.LaunchEntry() ? "true" : "false");
  }
  std::printf("\n]}\n");
}

void PrintListing(const BundleListing& listing, const CodePage& codePage) {
  // The index and size columns are right-aligned to widths 5 and 10. The launch entry is marked by
  // a trailing "(launch)".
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
  // --codepage takes a value, while --json and --quiet are flags.
  if (std::string error = ParseArguments(args, {{"--codepage"}, {"--json", "--quiet"}}, a); !error.empty())
    return Fail(QPACK_USAGE, error);
  CodePage codePage;
  if (std::string error = ParseCodePage(a, codePage); !error.empty()) return Fail(QPACK_USAGE, error);
  InputFile input;
  if (const int code = Load(a, input); code != QPACK_OK) return code;
  BundleListing listing;
  if (const int code = Decode(a, input, listing); code != QPACK_OK) return code;
  // The listing is printed before its fault is checked, so a partial archive still shows every
  // entry that could be read before the command fails with QPACK_INPUT.
  if (a.Has("--json")) PrintJsonListing(input, listing, codePage);
  else PrintListing(listing, codePage);
  if (!listing.fault.empty()) return Fail(QPACK_INPUT, input.path + ": the bundle archive is not complete: " + listing.fault);
  return QPACK_OK;
}

int RunInfo(const std::vector<std::string>& args) {
  Arguments a;
  if (std::string error = ParseArguments(args, {{}, {"--json", "--quiet"}}, a); !error.empty())
    return Fail(QPACK_USAGE, error);
  if (a.operands.size() != 1) return Fail(QPACK_USAGE, "give one launcher, package or bundle file");
  InputFile input;
  // Unlike Load, a resource fault does not stop the command here. The launcher's executable,
  // branding and signature are printed first, and the fault is reported after them.
  if (std::string error = ReadInput(a.operands[0], input); !error.empty()) return Fail(QPACK_INPUT, error);
  // Each line is printed as soon as it is known (decoding a large package takes a while); the JSON
  // object, holding the same, at the end.
  const bool json = a.Has("--json");
  // In JSON mode line prints nothing, so the JSON object printed at the end is the only output.
  // Text lines pass through ShownText.
  auto line = [json](const std::string& text) {
    if (!json) std::printf("%s\n", ShownText(text).c_str());
  };
  JsonObject out;
  out.Text("file", input.path).Text("kind", KindName(input.kind));
  line("file: " + input.path + " (" + KindName(input.kind) + ")");
  SignatureReport signature;
  // Other kinds keep a default SignatureReport, which is still added to the JSON object as
  // "signature".
  if (input.kind == InputKind::Launcher) {
    // What the launcher carries of its own is shown even when it carries no package yet.
    line(std::string("executable: ") + (input.pe32Plus ? "PE32+" : "PE32") + ", machine " + Hex4(input.machine));
    out.Raw("executable", JsonObject().Text("format", input.pe32Plus ? "PE32+" : "PE32").Number("machine", input.machine).Json());
    const std::vector<std::string> branding = LauncherBranding(input.path);
    for (const std::string& text : branding) line(text);
    out.Texts("branding", branding);
    signature = ExamineSignature(input.path);
    line("signature: " + SignatureText(signature));
  }
  out.Raw("signature", SignatureJson(signature));
  if (!input.resourceFault.empty()) return Fail(QPACK_INPUT, input.path + ": " + input.resourceFault);
  if (input.kind == InputKind::Launcher) {
    line("package resource: \"PACKAGE\" 105, language " + Hex4(input.packageLanguage) + ", code page " +
         std::to_string(input.packageCodePage) + ", " + std::to_string(input.packageSize) + " bytes");
    out.Raw("packageResource", JsonObject()
                                   .Number("language", input.packageLanguage)
                                   .Number("codePage", input.packageCodePage)
                                   .Number("size", input.packageSize)
                                   .Json());
  }
  // A bundle archive has no package header, so the header, codec, stream length, slice index and
  // decoding abilities are reported only for launchers and package streams.
  if (input.kind != InputKind::Bundle) {
    PackageHeader header;
    if (!ReadPackageHeader(input, header)) return Fail(QPACK_INPUT, "the package stream is shorter than its header");
    const bool sliced = IsSlicedPackage(header);
    const bool zstd = IsZstdPackage(header);
    const LzmaProperties p = SplitProperties(header.properties);
    // The properties byte is explained in one of three ways, and sliced is tested before zstd. For
    // a Zstandard package the dictionary field is labelled a window.
    line(std::string("package header: properties ") + Hex2(header.properties) +
         (sliced ? " (a sliced package)" : zstd ? " (a Zstandard package)" : " (" + PropertiesText(header.properties) + ")") +
         (zstd ? ", window " : ", dictionary ") + std::to_string(header.dictionarySize) + " bytes, size " +
         std::to_string(header.uncompressedSize) + " bytes");
    line(std::string("codec: ") + (zstd ? "Zstandard" : "LZMA"));
    out.Text("codec", zstd ? "zstd" : "lzma");
    // The stream length leaves out the header's PACKAGE_HEADER_SIZE bytes.
    line("package stream: " + std::to_string(input.packageSize - PACKAGE_HEADER_SIZE) + " bytes after the header");
    out.Raw("packageHeader", JsonObject()
                                 .Number("properties", header.properties)
                                 .Number("lc", p.lc)
                                 .Number("lp", p.lp)
                                 .Number("pb", p.pb)
                                 .Number("dictionary", header.dictionarySize)
                                 .Number("size", header.uncompressedSize)
                                 .Number("streamBytes", input.packageSize - PACKAGE_HEADER_SIZE)
                                 .Json());
    if (sliced) {
      SliceIndex index;
      // An unreadable slice index stops info with QPACK_INPUT after the header lines are already
      // printed; in JSON mode nothing is printed.
      if (!ReadInputSliceIndex(input, index)) return Fail(QPACK_INPUT, "the slice index is not valid (qpack verify tells more)");
      line(SlicesText(index));
      out.Raw("slices", SlicesJson(index));
    }
    if (input.kind == InputKind::Launcher) {
      // What the launcher can decode is read from its own resources ("SLICES" 112, "ZSTD" 113),
      // apart from what its package needs.
      const std::vector<ResourceItem> items = LauncherItems(input.path);
      const bool decodesSlices = CarriesSlices(items);
      const bool decodesZstd = DecodesZstd(items);
      line(std::string("decoding: ") + (decodesSlices ? "slices side by side, a thread for each processor (\"SLICES\" 112)"
                                                      : "one stream, on one thread") +
           (decodesZstd ? "; Zstandard packages too (\"ZSTD\" 113)" : ""));
      out.Raw("slicesSideBySide", decodesSlices ? "true" : "false");
      out.Raw("decodesZstd", decodesZstd ? "true" : "false");
    }
  }
  BundleListing listing;
  std::vector<PayloadProgram> programs;
  // Decoding, the slow step, comes after every header line has been printed, and it also collects
  // the payload programs shown at the end.
  if (const int code = Decode(a, input, listing, &programs); code != QPACK_OK) return code;
  std::uint64_t data = 0;
  // Entry sizes are summed into 64 bits because their sum can exceed what a 32-bit size holds.
  for (const ListedEntry& e : listing.entries) data += e.size;
  line("bundle header: \"HEN\", entryCount " + std::to_string(listing.entryCount) + ", launchFlag " +
       std::to_string(listing.launchFlag) + ", launchIndex " + std::to_string(listing.launchIndex));
  // listing.size - listing.end counts the bytes that follow the last entry.
  line("bundle archive: " + std::to_string(listing.size) + " bytes, " + std::to_string(listing.entries.size()) +
       " entries holding " + std::to_string(data) + " bytes, " + std::to_string(listing.size - listing.end) +
       " bytes after the last");
  // An incomplete archive fails before the bundle's JSON and the payload programs are added, so
  // JSON mode then prints nothing.
  if (!listing.fault.empty()) return Fail(QPACK_INPUT, "the bundle archive is not complete: " + listing.fault);
  // entryCount and launchIndex go in through Raw as decimal text rather than through Number.
  out.Raw("bundle", JsonObject()
                        .Raw("entryCount", std::to_string(listing.entryCount))
                        .Number("launchFlag", listing.launchFlag)
                        .Raw("launchIndex", std::to_string(listing.launchIndex))
                        .Number("size", listing.size)
                        .Number("entries", listing.entries.size())
                        .Number("entryBytes", data)
                        .Number("bytesAfterLast", listing.size - listing.end)
                        .Json());
  for (const PayloadProgram& program : programs) line("payload program: " + PayloadProgramText(program));
  out.Raw("payloadPrograms", PayloadProgramsJson(programs));
  if (json) std::printf("%s\n", out.Json().c_str());
  return QPACK_OK;
}

int RunVerify(const std::vector<std::string>& args) {
  Arguments a;
  if (std::string error = ParseArguments(
          args, {{"--codepage"}, {"--json", "--quiet", "--require-signature", "--require-signed-payload"}}, a);
      !error.empty())
    return Fail(QPACK_USAGE, error);
  CodePage codePage;
  if (std::string error = ParseCodePage(a, codePage); !error.empty()) return Fail(QPACK_USAGE, error);
  if (a.operands.size() != 1) return Fail(QPACK_USAGE, "give one launcher, package or bundle file");
  InputFile input;
  if (std::string error = ReadInput(a.operands[0], input); !error.empty()) return Fail(QPACK_INPUT, error);
  const bool json = a.Has("--json");
  // --json silences the bar as well as --quiet.
  ProgressBar bar("decompressing", a.Has("--quiet") || json);
  BundleListing listing;
  std::vector<PayloadProgram> programs;
  // Verify fills listing and programs along with its findings. Signature findings, then payload
  // findings, are appended after it, so the output keeps that order.
  std::vector<Finding> findings = Verify(input, &bar, codePage, listing, programs);
  const SignatureReport signature =
      input.kind == InputKind::Launcher ? ExamineSignature(input.path) : SignatureReport{};
  for (const Finding& f : SignatureFindings(signature, input.kind, a.Has("--require-signature"))) findings.push_back(f);
  for (const Finding& f : PayloadFindings(programs, a.Has("--require-signed-payload"))) findings.push_back(f);

  std::vector<std::string> faults, notes;
  // Findings are split into faults and notes, and only faults decide the exit code.
  for (const Finding& f : findings) (f.fault ? faults : notes).push_back(f.message);
  // listed is false when nothing was decoded, which makes "entries" null in JSON.
  const bool listed = listing.size != 0;
  const int launchIndex = listing.LaunchEntry();
  // The launch name is empty when LaunchEntry is negative, which gives null in JSON and an empty
  // name in the OK line.
  const std::string launch =
      launchIndex >= 0 ? codePage.Text(listing.entries[static_cast<std::size_t>(launchIndex)].name) : std::string();
  // The package's codec, for a launcher or a package stream whose header can be read.
  PackageHeader header;
  // When the header cannot be read, codec stays empty: null in JSON, and the codec line is left
  // out of the text output.
  const bool packaged = input.kind != InputKind::Bundle && ReadPackageHeader(input, header);
  const std::string codec = !packaged ? "" : IsZstdPackage(header) ? "Zstandard" : "LZMA";
  if (json) {
    JsonObject out;
    out.Text("file", input.path).Text("kind", KindName(input.kind)).Flag("ok", faults.empty());
    out.TextOrNull("codec", codec);
    out.Texts("faults", faults).Texts("notes", notes).Raw("signature", SignatureJson(signature));
    out.Raw("entries", listed ? std::to_string(listing.entries.size()) : "null").TextOrNull("launch", launch);
    out.Raw("payloadPrograms", PayloadProgramsJson(programs));
    std::printf("%s\n", out.Json().c_str());
    // Any fault gives QPACK_FAULTS in JSON mode too.
    return faults.empty() ? QPACK_OK : QPACK_FAULTS;
  }
  const char* path = input.path.c_str();
  for (const Finding& f : findings)
    std::printf("%s: %s: %s\n", path, f.fault ? "fault" : "note", ShownText(f.message).c_str());
  if (!codec.empty()) std::printf("%s: codec: %s\n", path, codec.c_str());
  if (input.kind == InputKind::Launcher) std::printf("%s: signature: %s\n", path, ShownText(SignatureText(signature)).c_str());
  for (const PayloadProgram& program : programs)
    std::printf("%s: payload program: %s\n", path, ShownText(PayloadProgramText(program)).c_str());
  // --quiet hides only the "checked" and "not visible" lines; the findings and the closing summary
  // are always printed.
  if (!a.Has("--quiet")) {
    std::printf("%s: checked: %s\n", path, VERIFY_CHECKED);
    std::printf("%s: not visible: %s\n", path, UnseenText(signature.valid).c_str());
  }
  if (!faults.empty()) {
    // One fault prints "1 fault" and three print "3 faults".
    std::printf("%s: %zu fault%s\n", path, faults.size(), faults.size() == 1 ? "" : "s");
    return QPACK_FAULTS;
  }
  std::printf("%s: OK, %zu entries, launch entry %s\n", path, listing.entries.size(), ShownText(launch).c_str());
  return QPACK_OK;
}
