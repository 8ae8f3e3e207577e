/*
 * Finds the Windows programs and Windows Installer packages among a bundle's entries and reports
 * their signatures as text and JSON. PayloadProgramsOf gives ExaminePayloadFile each listed
 * entry's bytes as a window on the bundle; a PE image has its Authenticode signature read, and a
 * file named as an installer package that is a compound file has its directory searched for a
 * signature stream. CompoundFile must pass ReadHeader before its sectors are followed through the
 * allocation table. TakenForUnsigned, PayloadProgramText and PayloadProgramsJson then judge and
 * show the collected records.
 */
#include "payload_programs.h"

#include <algorithm>
#include <cstdint>

#include "json_text.h"
#include "name_rules.h"
#include "pe_image.h"

namespace {

constexpr std::uint8_t COMPOUND_FILE_MAGIC[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t HEADER_FAT_ENTRIES = 109;  // the FAT sectors the header itself lists
constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE;
constexpr std::uint32_t DIRECTORY_ENTRY_SIZE = 128;
constexpr std::uint8_t STREAM_ENTRY = 2;
// The literal is split because \x0005 followed directly by "D" would read D as one more hex digit;
// the name is 17 UTF-16 units.
const std::u16string SIGNATURE_STREAM = u"\x0005"
                                        u"DigitalSignature";

// Whether `file` begins as a compound file does.
bool IsCompoundFile(const RandomAccess& file) {
  std::uint8_t magic[8];
  return file.Read(0, magic, 8) && std::equal(magic, magic + 8, COMPOUND_FILE_MAGIC);
}

// The sectors of a compound file, followed through its file allocation table.
class CompoundFile {
 public:
  explicit CompoundFile(const RandomAccess& file) : file_(file) {}

  bool ReadHeader() {
    std::uint16_t shift = 0;
    // The header gives the sector shift at 0x1E (9 or 12, so 512- or 4096-byte sectors), the first
    // directory sector at 0x30 and the first DIFAT sector at 0x44.
    if (!IsCompoundFile(file_) || !file_.U16(0x1E, shift) || (shift != 9 && shift != 12) || !file_.U32(0x30, firstDirectory_) ||
        !file_.U32(0x44, firstDifat_)) {
      return false;
    }
    sectorSize_ = std::uint32_t{1} << shift;
    // Whole sectors in the file, the header's included; it bounds sector numbers and chain walks,
    // so a 1,536,000-byte file of 512-byte sectors has 3000.
    sectors_ = file_.Size() / sectorSize_;
    return true;
  }

  // The sector after `sector` in its chain; END_OF_CHAIN, or false when the table cannot be read.
  bool Next(std::uint32_t sector, std::uint32_t& next) const {
    // Each table sector holds sectorSize/4 four-byte entries, 128 for 512-byte sectors: sector 300
    // is entry 44 of table sector 2.
    const std::uint32_t perSector = sectorSize_ / 4;
    std::uint32_t fatSector = 0;
    if (!FatSector(sector / perSector, fatSector)) return false;
    return file_.U32(Offset(fatSector) + 4ull * (sector % perSector), next);
  }

  // The header takes the first sector's room, so sector 0 begins at 512 with 512-byte sectors.
  std::uint64_t Offset(std::uint32_t sector) const { return (std::uint64_t{sector} + 1) * sectorSize_; }
  std::uint32_t SectorSize() const { return sectorSize_; }
  std::uint64_t Sectors() const { return sectors_; }
  std::uint32_t FirstDirectorySector() const { return firstDirectory_; }

 private:
  // The `index`th sector of the allocation table: from the header's list, then from the DIFAT chain.
  bool FatSector(std::uint32_t index, std::uint32_t& sector) const {
    // The header lists the first 109 table sectors, four bytes each, from 0x4C.
    if (index < HEADER_FAT_ENTRIES) return file_.U32(0x4C + 4ull * index, sector);
    // A DIFAT sector's last slot holds the next DIFAT sector, so each lists 127 table sectors at
    // 512 bytes: index 300 leaves 191, one step on, then slot 64.
    const std::uint32_t perDifat = sectorSize_ / 4 - 1;
    std::uint32_t left = index - HEADER_FAT_ENTRIES;
    std::uint32_t difat = firstDifat_;
    for (std::uint64_t steps = 0; left >= perDifat; left -= perDifat) {
      // The step count is capped at the sector count, so a chain that loops still ends.
      if (++steps > sectors_ || !file_.U32(Offset(difat) + 4ull * perDifat, difat)) return false;
    }
    // Refuses END_OF_CHAIN and any sector number past the file.
    return difat < sectors_ && file_.U32(Offset(difat) + 4ull * left, sector);
  }

  const RandomAccess& file_;
  std::uint32_t sectorSize_ = 512;
  std::uint64_t sectors_ = 0;
  std::uint32_t firstDirectory_ = END_OF_CHAIN;
  std::uint32_t firstDifat_ = END_OF_CHAIN;
};

// Whether the directory entry at `at` is the stream named SIGNATURE_STREAM.
bool IsSignatureStream(const RandomAccess& file, std::uint64_t at) {
  std::uint8_t entry[DIRECTORY_ENTRY_SIZE];
  if (!file.Read(at, entry, sizeof entry)) return false;
  // The name's length in bytes is little-endian at 64, its terminating null counted; the entry
  // type is at 66.
  const std::uint16_t nameBytes = static_cast<std::uint16_t>(entry[64] | (entry[65] << 8));
  // A stream entry whose length is 2 * (17 + 1) = 36 bytes.
  if (entry[66] != STREAM_ENTRY || nameBytes != 2 * (SIGNATURE_STREAM.size() + 1)) return false;
  for (std::size_t i = 0; i < SIGNATURE_STREAM.size(); ++i) {
    // Units are compared little-endian from the entry's start; the terminator itself is not
    // checked.
    if ((entry[2 * i] | (entry[2 * i + 1] << 8)) != SIGNATURE_STREAM[i]) return false;
  }
  return true;
}

}  // namespace

bool CarriesSignatureStream(const RandomAccess& file) {
  CompoundFile compound(file);
  if (!compound.ReadHeader()) return false;
  // The directory's chain, never longer than the file has sectors.
  std::uint32_t sector = compound.FirstDirectorySector();
  // The walk ends on a sector number outside the file or once it has taken more steps than the
  // file has sectors.
  for (std::uint64_t steps = 0; sector < compound.Sectors() && steps <= compound.Sectors(); ++steps) {
    // Four 128-byte entries fit a 512-byte sector, 32 a 4096-byte one.
    for (std::uint32_t at = 0; at < compound.SectorSize(); at += DIRECTORY_ENTRY_SIZE) {
      if (IsSignatureStream(file, compound.Offset(sector) + at)) return true;
    }
    // An unreadable table ends the search with false.
    if (!compound.Next(sector, sector)) return false;
  }
  return false;
}

bool ExaminePayloadFile(const std::string& name, const RandomAccess& file, PayloadProgram& program) {
  // Reset so nothing from an earlier use of `program` remains.
  program = PayloadProgram{};
  program.name = name;
  PeImage image;
  // A PE image is taken as a program whatever its name.
  if (ParsePeHeaders(file, image).empty()) {
    program.signature = ExamineSignature(file);
    return true;
  }
  // An installer package needs both a name NamesInstallerPackage accepts and the compound file's
  // magic.
  if (!NamesInstallerPackage(name) || !IsCompoundFile(file)) return false;
  program.installerPackage = true;
  program.signatureStream = CarriesSignatureStream(file);
  return true;
}

std::vector<PayloadProgram> PayloadProgramsOf(const RandomAccess& bundle, const BundleListing& listing,
                                              const CodePage& codePage) {
  std::vector<PayloadProgram> programs;
  for (const ListedEntry& entry : listing.entries) {
    PayloadProgram program;
    // PartAccess limits reads to the entry's bytes; entries that are neither program nor package
    // are left out, keeping the bundle's order.
    if (ExaminePayloadFile(codePage.Text(entry.name), PartAccess(bundle, entry.dataOffset, entry.size), program))
      programs.push_back(program);
  }
  return programs;
}

bool TakenForUnsigned(const PayloadProgram& program) {
  // An .msi without the stream counts as unsigned; a program whose signature is present but not
  // valid does too.
  return program.installerPackage ? !program.signatureStream : !(program.signature.present && program.signature.valid);
}

std::string PayloadProgramText(const PayloadProgram& program) {
  if (!program.installerPackage) return program.name + ": " + SignatureText(program.signature);
  return program.name + ": an installer package " +
         (program.signatureStream ? "with a digital signature stream (its validity is not read here)"
                                  : "without a digital signature");
}

std::string PayloadProgramsJson(const std::vector<PayloadProgram>& programs) {
  std::string json = "[";
  for (const PayloadProgram& program : programs) {
    JsonObject out;
    out.Text("name", program.name).Text("kind", program.installerPackage ? "installer package" : "program");
    out.Flag("unsigned", TakenForUnsigned(program));
    if (program.installerPackage) {
      out.Flag("signatureStream", program.signatureStream);
    } else {
      out.Raw("signature", SignatureJson(program.signature));
    }
    // The same separator rule as JsonObject's: a comma only once an object follows the bracket.
    json += (json.size() > 1 ? ", " : "") + out.Json();
  }
  return json + "]";
}
