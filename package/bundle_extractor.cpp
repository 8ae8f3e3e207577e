/*
 * Extracts the bundle as a state machine fed chunks of any size. Feed walks from Magic through
 * Header, then NameLength, Name, DataSize and Data for each entry, until Done. Each fixed-size
 * field is copied into field_ by Gather, so a field split across two chunks is finished on the
 * next Feed. Faults end through Stop, which records the code, and Finish turns an unfinished walk
 * into EXIT_BUNDLE_MAGIC.
 */
#include "bundle_extractor.h"

#include <cstdlib>
#include <cstring>

#include "exit_codes.h"

namespace {

// The header's bytes after the magic are gathered as one field; TakeHeader reads its 32-bit values
// at offsets 0, 4 and 8.
constexpr std::size_t HEADER_FIELDS_SIZE = BUNDLE_HEADER_SIZE - sizeof BUNDLE_MAGIC;
constexpr std::size_t READ_CHUNK_SIZE = std::size_t{1} << 20;

}  // namespace

BundleExtractor::BundleExtractor(EntryFiles& files, const NameCodePage& codePage, char (&launchPath)[PATH_BUFFER_SIZE])
    : files_(files), codePage_(codePage), launchPath_(launchPath) {}

bool BundleExtractor::Gather(const std::uint8_t*& at, std::size_t& left, std::size_t size) {
  // Takes only what the field still lacks. For a 4-byte field with 3 bytes left in the chunk, 3
  // are kept and false is returned. The next Feed supplies the fourth byte, and gathered_ goes
  // back to 0 for the following field.
  const std::size_t take = size - gathered_ < left ? size - gathered_ : left;
  std::memcpy(field_ + gathered_, at, take);
  gathered_ += take;
  at += take;
  left -= take;
  if (gathered_ < size) return false;
  gathered_ = 0;
  return true;
}

// Little-endian: the bytes 0x10 0x00 0x00 0x00 read as 16.
std::uint32_t BundleExtractor::FieldU32(std::size_t offset) const {
  return std::uint32_t{field_[offset]} | std::uint32_t{field_[offset + 1]} << 8 |
         std::uint32_t{field_[offset + 2]} << 16 | std::uint32_t{field_[offset + 3]} << 24;
}

bool BundleExtractor::Stop(int code, bool bySystem) {
  if (fileOpen_) files_.Abandon();
  fileOpen_ = false;
  step_ = Step::Done;
  result_ = code;
  stoppedBySystem_ = bySystem;
  return false;
}

bool BundleExtractor::TakeHeader() {
  header_.entryCount = static_cast<std::int32_t>(FieldU32(0));
  header_.launchFlag = FieldU32(4);
  header_.launchIndex = static_cast<std::int32_t>(FieldU32(8));
  return NextEntry();
}

// The name is complete: its file is made. A zero byte inside the name ends it; the bytes after it
// have been read and are ignored.
bool BundleExtractor::BeginEntry() {
  // nameLength_ is below PATH_BUFFER_SIZE, as Feed checks, so the ending zero fits in field_.
  field_[nameLength_] = 0;
  const std::string_view name(reinterpret_cast<const char*>(field_), std::strlen(reinterpret_cast<const char*>(field_)));
  if (!IsSafeEntryName(name, codePage_)) return Stop(EXIT_ENTRY_CREATE);
  if (!files_.Create(name, entryPath_)) return Stop(EXIT_ENTRY_CREATE, true);
  fileOpen_ = true;
  // entry_ only runs from 0 to entryCount - 1, so a launchIndex outside that range never matches.
  if (header_.launchFlag != 0 && entry_ == header_.launchIndex) std::memcpy(launchPath_, entryPath_, PATH_BUFFER_SIZE);
  step_ = Step::DataSize;
  return true;
}

bool BundleExtractor::StartData() {
  dataLeft_ = FieldU32(0);
  step_ = Step::Data;
  // Finishing a zero-size entry here lets it end the archive. Left to the Data step, which runs
  // only while chunk bytes remain, it would wait for a byte that never comes.
  if (dataLeft_ > 0) return true;
  fileOpen_ = false;
  if (!files_.Finish()) return Stop(EXIT_ENTRY_CREATE, true);
  ++entry_;
  return NextEntry();
}

bool BundleExtractor::NextEntry() {
  // A zero or negative entryCount goes straight to Done and extracts nothing.
  step_ = entry_ < header_.entryCount ? Step::NameLength : Step::Done;
  return true;
}

bool BundleExtractor::Feed(const std::uint8_t* bytes, std::size_t count) {
  fed_ = fed_ || count > 0;
  const std::uint8_t* at = bytes;
  std::size_t left = count;
  while (left > 0 && step_ != Step::Done) {
    switch (step_) {
      case Step::Magic:
        if (!Gather(at, left, sizeof BUNDLE_MAGIC)) break;
        if (std::memcmp(field_, BUNDLE_MAGIC, sizeof BUNDLE_MAGIC) != 0) return Stop(EXIT_BUNDLE_MAGIC);
        step_ = Step::Header;
        break;
      case Step::Header:
        if (Gather(at, left, HEADER_FIELDS_SIZE)) TakeHeader();
        break;
      case Step::NameLength:
        if (!Gather(at, left, 4)) break;
        nameLength_ = FieldU32(0);
        // A longer name would not fit in field_ together with its ending zero.
        if (nameLength_ >= PATH_BUFFER_SIZE) return Stop(EXIT_ENTRY_CREATE);
        step_ = Step::Name;
        // An empty name is handled at once; IsSafeEntryName refuses it, so extraction stops here.
        if (nameLength_ == 0 && !BeginEntry()) return false;
        break;
      case Step::Name:
        if (Gather(at, left, nameLength_) && !BeginEntry()) return false;
        break;
      case Step::DataSize:
        if (Gather(at, left, 4) && !StartData()) return false;
        break;
      case Step::Data: {
        const std::size_t take = dataLeft_ < left ? dataLeft_ : left;
        if (!files_.Write(at, take)) return Stop(EXIT_ENTRY_CREATE, true);
        at += take;
        left -= take;
        // take is at most dataLeft_, so the narrowing loses nothing.
        dataLeft_ -= static_cast<std::uint32_t>(take);
        if (dataLeft_ > 0) break;
        fileOpen_ = false;
        if (!files_.Finish()) return Stop(EXIT_ENTRY_CREATE, true);
        ++entry_;
        NextEntry();
        break;
      }
      case Step::Done:
        break;
    }
  }
  // False only after Stop; reaching Done without a fault still returns true.
  return step_ != Step::Done || result_ == EXIT_OK;
}

void BundleExtractor::StartOver() {
  if (fileOpen_) files_.Abandon();
  fileOpen_ = false;
  files_.RemoveAll();
  std::memset(launchPath_, 0, PATH_BUFFER_SIZE);
  step_ = Step::Magic;
  result_ = EXIT_OK;
  stoppedBySystem_ = false;
  header_ = BundleHeader{};
  entry_ = 0;
  gathered_ = 0;
  fed_ = false;
}

int BundleExtractor::Finish() {
  // The archive ended before its header, an entry or the last declared entry was complete.
  if (step_ != Step::Done) Stop(EXIT_BUNDLE_MAGIC);
  return result_;
}

int ExtractFromSource(ByteSource& bundle, BundleExtractor& extractor) {
  auto* chunk = static_cast<std::uint8_t*>(std::malloc(READ_CHUNK_SIZE));
  if (chunk == nullptr) return EXIT_ENTRY_CREATE;
  // Reading ends when the source gives 0 bytes or when Feed refuses, and the rest of the source
  // stays unread.
  for (std::size_t got; (got = bundle.Read(chunk, READ_CHUNK_SIZE)) > 0;) {
    if (!extractor.Feed(chunk, got)) break;
  }
  std::free(chunk);
  return extractor.Finish();
}
