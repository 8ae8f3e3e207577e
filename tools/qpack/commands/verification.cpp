/*
 * Runs the checks behind qpack's verify result and turns them into an ordered list of faults and
 * notes. Verify works in stages: resource and size faults of the input first, then the package
 * header and trailer, then decoding the stream in full into a scratch file, then checks on the
 * decoded archive's structure, entry names and launch entry. Each stage returns early once later
 * stages could not run. CheckPackage sends sliced, Zstandard and plain LZMA packages to their own
 * checks, and FindDamagedSlices adds detail only after a sliced decode has failed.
 * SignatureFindings and PayloadFindings are separate; each builds its own Findings and hands over
 * the list with Take.
 */
#include "verification.h"

#include <map>

#include "byte_access.h"
#include "binding.h"
#include "elevation_check.h"
#include "entry_name.h"
#include "launcher_image.h"
#include "name_rules.h"
#include "package_header.h"
#include "paths.h"
#include "random_access.h"
#include "replace_resources.h"
#include "scratch_directory.h"
#include "sliced_package.h"
#include "zstd_package.h"

namespace {

// Properties bytes at or above this hold no valid lc/lp/pb triple, so they are refused before
// SplitProperties is called.
constexpr std::uint8_t FIRST_UNDEFINED_PROPERTIES = 225;
constexpr unsigned MAX_LITERAL_BITS = 4;  // liblzma's limit on lc + lp

// Keeps faults and notes in the order they are raised. Take moves the list out, so each Findings
// hands over its findings once, at the end of a check.
class Findings {
 public:
  void Fault(std::string message) { list_.push_back({true, std::move(message)}); }
  void Note(std::string message) { list_.push_back({false, std::move(message)}); }
  std::vector<Finding> Take() { return std::move(list_); }

 private:
  std::vector<Finding> list_;
};

// The properties byte `properties` of the stream or its slices; false when no decoder takes it.
bool CheckProperties(std::uint8_t properties, Findings& findings) {
  if (properties >= FIRST_UNDEFINED_PROPERTIES) {
    findings.Fault("the properties byte " + std::to_string(properties) + " is not a valid lc/lp/pb triple");
    return false;
  }
  // Passing the 225 bound is not enough: lc 3 and lp 2 make a valid byte, but their sum of 5 is
  // over 4, so decoding could not start.
  const LzmaProperties p = SplitProperties(properties);
  if (p.lc + p.lp > MAX_LITERAL_BITS) {
    findings.Fault("lc " + std::to_string(p.lc) + " + lp " + std::to_string(p.lp) + " is more than the decoder takes (4)");
    return false;
  }
  return true;
}

// The launcher's resources; none where they cannot be read.
std::vector<ResourceItem> ResourcesOf(const InputFile& input) {
  FileAccess launcher;
  PeImage image;
  std::vector<ResourceItem> items;
  // ParsePeHeaders and CollectResources return fault text, with empty meaning success. Any failure
  // here yields an empty list rather than a partial one.
  if (!launcher.Open(input.path) || !ParsePeHeaders(launcher, image).empty() ||
      !CollectResources(image, launcher, input.path, items).empty()) {
    return {};
  }
  return items;
}

// Why a sliced package's index is refused, rule by rule.
std::string SliceIndexFault(const InputFile& input, const PackageHeader& header) {
  // Reads only the index's fixed part: the properties byte at 0, the slice size at 1 and the slice
  // count at 5. The rules are tested in order and the first one broken is the reason. When none of
  // them is broken, the remaining cause is the slice lengths, so that message is the fallback.
  std::vector<std::uint8_t> fixed(SLICE_INDEX_FIXED_SIZE);
  if (!ReadPackageBytes(input, SLICE_INDEX_START, fixed.data(), fixed.size())) return "the stream ends inside it";
  const std::uint32_t sliceSize = GetU32(fixed, 1);
  const std::uint32_t count = GetU32(fixed, 5);
  if (fixed[0] >= FIRST_UNDEFINED_PROPERTIES) return "the slices' properties byte " + std::to_string(fixed[0]) + " is not valid";
  if (sliceSize < MIN_SLICE_SIZE) return "its slices of " + std::to_string(sliceSize) + " bytes are below 1 MiB";
  // The count is compared only when the size fits in 32 bits. A larger size is faulted by
  // CheckPackage itself.
  if (header.uncompressedSize <= UINT32_MAX && count != SliceCountFor(header.uncompressedSize, sliceSize))
    return std::to_string(count) + " slices of " + std::to_string(sliceSize) + " bytes do not hold the declared size";
  return "its lengths put the slices past the end of the stream";
}

// A sliced package's index and the launcher's means to decode it; false when decoding cannot start.
bool CheckSlices(const InputFile& input, const PackageHeader& header, Findings& findings) {
  // The resource test runs before the index is read, so a missing resource and a bad index can
  // both be reported.
  if (input.kind == InputKind::Launcher && !CarriesSlices(ResourcesOf(input)))
    findings.Fault("the package is sliced, but the launcher does not carry \"SLICES\" 112, without which it decodes "
                   "none: it would end with 9 (make it with qpack create --package)");
  SliceIndex index;
  if (!ReadInputSliceIndex(input, index)) {
    // For a declared size of 4 GiB or more, the index fault is left out, since CheckPackage
    // already faults the size.
    if (header.uncompressedSize <= UINT32_MAX)
      findings.Fault("the slice index is not valid: " + SliceIndexFault(input, header) + "; the launcher would end with 9");
    return false;
  }
  return CheckProperties(index.properties, findings);
}

// A Zstandard package needs the Zstandard launcher; its frame is looked at when it is decoded.
bool CheckZstd(const InputFile& input, Findings& findings) {
  // Always returns true: the frame is judged only when Verify decodes it. A launcher without the
  // resource is therefore a fault, but decoding still goes ahead.
  if (input.kind == InputKind::Launcher && !DecodesZstd(ResourcesOf(input)))
    findings.Fault("the package is a Zstandard package, but the launcher does not carry \"ZSTD\" 113, the Zstandard "
                   "launcher's: it would end with 9 (make it with qpack create --package, which picks that launcher)");
  return true;
}

// The package header and trailer; false when decoding cannot even start.
bool CheckPackage(const InputFile& input, Findings& findings) {
  PackageHeader header;
  if (!ReadPackageHeader(input, header)) {
    findings.Fault("the package stream is " + std::to_string(input.packageSize) + " bytes, shorter than its 13-byte header");
    return false;
  }
  // The package kind picks which check decides whether decoding can start. The size check below
  // applies to all three kinds and can only turn the result false.
  bool decodable = IsSlicedPackage(header) ? CheckSlices(input, header, findings)
                   : IsZstdPackage(header) ? CheckZstd(input, findings)
                                           : CheckProperties(header.properties, findings);
  if (header.uncompressedSize > UINT32_MAX) {
    findings.Fault("the declared size " + std::to_string(header.uncompressedSize) + " is 4 GiB or more");
    decodable = false;
  }
  std::vector<std::uint8_t> trailer(8);
  // `before` is the offset where a trailer would begin. It is read only after the length test
  // shows the stream holds a header plus 8 bytes. A trailer counts when its first u32 is 0 and its
  // second equals its own offset: a 1000-byte stream needs 0 and then 992 at offset 992.
  const std::uint64_t before = input.packageSize - 8;
  if (input.packageSize >= PACKAGE_HEADER_SIZE + 8 && ReadPackageBytes(input, before, trailer.data(), 8) &&
      GetU32(trailer, 0) == 0 && GetU32(trailer, 4) == before) {
    return decodable;
  }
  // A missing trailer adds only a note and leaves decodability as it was.
  findings.Note("the package stream has no trailer (it is optional)");
  return decodable;
}

// Each slice that does not decode in full, ending cleanly at its size.
void FindDamagedSlices(const InputFile& input, Findings& findings) {
  SliceIndex index;
  if (!ReadInputSliceIndex(input, index)) return;
  // Every slice is decoded on its own, so all damaged slices are listed, not just the first. The
  // message numbers them from 1, and it reads start[k + 1] for the last slice, so start must hold
  // sliceCount + 1 offsets.
  for (std::uint32_t k = 0; k < index.sliceCount; ++k) {
    if (InputSliceDecodes(input, index, k)) continue;
    findings.Fault("slice " + std::to_string(k + 1) + " of " + std::to_string(index.sliceCount) + " (bytes " +
                   std::to_string(index.start[k]) + " to " + std::to_string(index.start[k + 1]) +
                   " of the stream) cannot be decoded in full, ending cleanly at its " +
                   std::to_string(index.DecodedSize(k)) + " bytes: it is damaged; the launcher would end with 9");
  }
}

// Checks each entry in turn. An over-long name, a trailing dot or blank, or an unsafe name ends
// the checks for that entry, since composing the path and decoding the name need a usable name. A
// zero byte is reported, but checking goes on.
void CheckEntries(const BundleListing& listing, const CodePage& codePage, Findings& findings) {
  std::map<std::u16string, std::size_t> seen;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const ListedEntry& e = listing.entries[i];
    const std::string what = "entry " + std::to_string(i) + " (" + codePage.Text(e.name) + ")";
    if (e.nameLength >= PATH_BUFFER_SIZE) {
      findings.Fault(what + ": its name is " + std::to_string(e.nameLength) + " bytes, more than 259");
      continue;
    }
    if (e.zeroInName) findings.Fault(what + ": its name holds a zero byte; the launcher takes only the part before it");
    if (EndsInDotOrBlank(e.name)) {
      findings.Fault(what + ": Windows drops its trailing dots and blanks, so it would be written as another file; "
                            "the launcher would stop with 14 here");
      continue;
    }
    if (!IsSafeEntryName(e.name, codePage)) {
      findings.Fault(what + ": not a safe bare file name; the launcher would stop with 14 here");
      continue;
    }
    // Composes into a buffer of the same fixed size the launcher's path limit uses.
    char path[PATH_BUFFER_SIZE];
    if (!ComposeEntryPath(TYPICAL_EXTRACTION_DIRECTORY, e.name, path))
      findings.Fault(what + ": its path would not fit in 259 bytes in a typical temporary directory");
    std::filesystem::path decoded;
    // The key is the case-folded decoded name. When the bytes do not decode, the key is the raw
    // bytes widened one by one, so only exact byte matches collide. With "Setup.exe" as entry 0
    // and "SETUP.EXE" as entry 3, emplace keeps 0, and the fault for entry 3 names entry 0.
    const auto [earlier, inserted] =
        seen.emplace(codePage.Decode(e.name, decoded) ? FoldCase(decoded) : std::u16string(e.name.begin(), e.name.end()), i);
    if (!inserted)
      findings.Fault(what + ": the same name as entry " + std::to_string(earlier->second) +
                     " (letter case ignored); the later one replaces the earlier");
  }
}

// The cases are tested in order. The empty-entry check runs only when the flag is set and the
// index is in range, and it still guards LaunchEntry() against a negative result.
void CheckLaunch(const BundleListing& listing, const CodePage& codePage, Findings& findings) {
  if (listing.launchFlag == 0) {
    findings.Fault("no entry is designated to launch (launchFlag 0): the launcher would end with 9");
  } else if (listing.launchIndex < 0 || listing.launchIndex >= listing.entryCount) {
    findings.Fault("the launch index " + std::to_string(listing.launchIndex) + " names no entry: the launcher would end with 9");
  } else if (const int launch = listing.LaunchEntry(); launch >= 0 && listing.entries[launch].size == 0) {
    findings.Fault("the launch entry " + codePage.Text(listing.entries[launch].name) + " is empty");
  }
}

}  // namespace

const char* const VERIFY_CHECKED =
    "the package header's fields, that the LZMA data (or the Zstandard frame, its checksum matching) decode in full "
    "and end cleanly at the declared size, the "
    "archive's structure, every name (as the launcher will write it), the launch entry, and path lengths in a "
    "typical temporary directory";
// Notes a setup program that asks for more rights than its launcher does.
void NoteElevationExposure(const InputFile& input, const std::string& bundleFile, const BundleListing& listing,
                           const CodePage& codePage, Findings& findings) {
  FileAccess launcher;
  FileAccess bundle;
  PeImage image;
  std::vector<ResourceItem> items;
  // Failing to read the launcher's resources or to open the decoded bundle drops the note without
  // a fault.
  if (!launcher.Open(input.path) || !ParsePeHeaders(launcher, image).empty() ||
      !CollectResources(image, launcher, input.path, items).empty() || !bundle.Open(bundleFile)) {
    return;
  }
  // Verify calls this only when LaunchEntry() is 0 or more, so the cast and the index stay in
  // range.
  const ListedEntry& entry = listing.entries[static_cast<std::size_t>(listing.LaunchEntry())];
  const std::string name = codePage.Text(entry.name);
  // The launch program's requested level and bitness are read straight from its bytes in the
  // decoded bundle, at the entry's data offset.
  const EntryElevation elevation =
      LaunchEntryElevation(name, ProgramExecutionLevel(bundle, entry.dataOffset, entry.size),
                           Is32BitProgram(bundle, entry.dataOffset, entry.size));
  const std::string exposure = ElevationExposure(name, elevation, LauncherExecutionLevel(items));
  // An empty exposure text means nothing to note.
  if (!exposure.empty()) findings.Note(exposure);
}

std::string UnseenText(bool validlySigned) {
  // Only the final clause depends on `validlySigned`.
  return std::string("the format carries no checksum (a Zstandard frame's is made again with any change): a change "
                     "that still decodes cleanly to a well-formed bundle cannot be told from what was packed; ") +
         (validlySigned ? "the launcher's signature, which matches it, covers that"
                        : "sign the launcher (qpack sign) and check its signature for integrity in transit");
}

std::vector<Finding> SignatureFindings(const SignatureReport& signature, InputKind kind, bool required) {
  Findings findings;
  // With no signature, nothing else is judged, and the absence is a fault only when `required`.
  if (!signature.present) {
    if (required)
      findings.Fault(kind == InputKind::Launcher ? "the launcher carries no Authenticode signature"
                                                  : std::string("a ") + KindName(kind) + " carries no signature");
    return findings.Take();
  }
  // The padding fault is reported before validity, so it appears even for a signature that
  // otherwise holds.
  if (!signature.paddingFault.empty())
    findings.Fault("the certificate table fails Windows' certificate padding check (EnableCertPaddingCheck, against "
                   "CVE-2013-3900): " + signature.paddingFault + "; machines that set it refuse the signature");
  // An invalid signature stops here, so code-signing use and the timestamp are not judged. A
  // timestamp fault takes precedence over a missing timestamp.
  if (!signature.valid) {
    findings.Fault("the Authenticode signature is not valid: " + signature.fault);
    return findings.Take();
  }
  if (!signature.allowsCodeSigning)
    findings.Fault("the signer's certificate does not allow code signing: Windows will not accept the signature");
  if (!signature.timestampFault.empty())
    findings.Note("the signature's timestamp does not count (" + signature.timestampFault +
                  "): the signature lapses with its certificate");
  else if (signature.timestamp.empty())
    findings.Note("the signature carries no timestamp: it lapses with its certificate");
  return findings.Take();
}

std::vector<Finding> PayloadFindings(const std::vector<PayloadProgram>& programs, bool required) {
  Findings findings;
  for (const PayloadProgram& program : programs) {
    // Programs that TakenForUnsigned does not flag add nothing. For the rest, the wording puts
    // installer packages first, then a signature that is present but not valid, then no signature.
    if (!TakenForUnsigned(program)) continue;
    std::string message =
        program.installerPackage ? "the payload's installer package " + program.name + " carries no digital signature"
        : program.signature.present
            ? "the payload's program " + program.name + " carries a signature that is not valid (" +
                  program.signature.fault + ")"
            : "the payload's program " + program.name + " carries no signature";
    message += ": Smart App Control and WDAC policies block unsigned programs, DLLs and packages that a setup program "
               "starts or loads";
    if (required) {
      findings.Fault(message);
    } else {
      findings.Note(message + " (--require-signed-payload makes this a fault)");
    }
  }
  return findings.Take();
}

std::vector<Finding> Verify(const InputFile& input, DecodeProgress* progress, const CodePage& codePage,
                            BundleListing& listing, std::vector<PayloadProgram>& programs) {
  Findings findings;
  // Both outputs are reset first, so every early return leaves an empty listing and no programs.
  listing = BundleListing{};
  programs.clear();
  // A resource fault ends verification at once, since there is no package to read.
  if (!input.resourceFault.empty()) {
    findings.Fault(input.resourceFault);
    return findings.Take();
  }
  if (input.kind == InputKind::Launcher) {
    if (std::string why = TooLargeToLoad(input.imageSize); !why.empty()) findings.Fault(why);
  }
  if (input.kind == InputKind::Launcher && input.packageLanguage != 0)
    findings.Note("the package resource's language is " + std::to_string(input.packageLanguage) + ", not neutral");
  // A bundle input has no package stream. For other inputs, a package whose decoding cannot start
  // stops here.
  if (input.kind != InputKind::Bundle && !CheckPackage(input, findings)) return findings.Take();
  ScratchDirectory scratch;
  // The decoded bundle lives in a file under `scratch`. `scratch` lasts until Verify returns, and
  // bundleFile is used up to the last step.
  const std::string bundleFile = BundleFileOf(input, scratch, progress);
  if (bundleFile.empty() || !ListBundleFile(bundleFile, listing)) {
    findings.Fault("the package stream cannot be decoded into " + scratch.path().string());
    return findings.Take();
  }
  if (input.kind != InputKind::Bundle) {
    PackageHeader header;
    // The header is read again without testing the result, because CheckPackage already read it
    // for these kinds.
    ReadPackageHeader(input, header);
    // An empty decoded bundle against a nonzero declared size is taken as a failed decode. The
    // reason given depends on the package kind, and sliced packages get per-slice detail.
    if (listing.size == 0 && header.uncompressedSize != 0) {
      if (IsSlicedPackage(header)) {
        FindDamagedSlices(input, findings);
      } else if (IsZstdPackage(header)) {
        findings.Fault("the Zstandard frame cannot be decoded in full, its checksum matching: it is damaged or cut "
                       "short, or it declares another size, no checksum or a window over 128 MiB; the launcher would "
                       "end with 9");
      } else {
        findings.Fault("the LZMA data cannot be decoded in full, ending cleanly at the declared size: they are damaged "
                       "(most likely near their end) or the size is wrong; the launcher would end with 9");
      }
      return findings.Take();
    }
  }
  // CheckEntries still runs over whatever entries were listed. The launch check and the
  // trailing-bytes note need a complete archive, since they rely on entryCount and end.
  if (!listing.fault.empty()) findings.Fault("the bundle archive is not complete: " + listing.fault);
  if (listing.entryCount <= 0 && listing.fault.empty()) findings.Fault("the bundle archive holds no entries");
  CheckEntries(listing, codePage, findings);
  if (listing.fault.empty()) CheckLaunch(listing, codePage, findings);
  // With size 5000 and end 4800, 200 bytes are noted.
  if (listing.fault.empty() && listing.end < listing.size)
    findings.Note(std::to_string(listing.size - listing.end) + " bytes after the last entry are ignored");
  if (input.kind == InputKind::Launcher && listing.LaunchEntry() >= 0)
    NoteElevationExposure(input, bundleFile, listing, codePage, findings);
  FileAccess bundle;
  // Programs are listed only when the decoded bundle opens; otherwise `programs` stays empty.
  if (bundle.Open(bundleFile)) programs = PayloadProgramsOf(bundle, listing, codePage);
  return findings.Take();
}
