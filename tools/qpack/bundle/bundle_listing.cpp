/*
 * Walks a bundle archive's header and entries once, forward, through a Cursor over either a byte
 * vector or an open file, and records each complete entry's name, sizes and data offset. List
 * stops at the first missing or short field, stores a fault and leaves `end` at the last complete
 * entry, which shows how far the archive holds together. ListBundle and ListBundleFile only choose
 * which cursor List reads.
 */
#include "bundle_listing.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "bundle_format.h"
#include "random_access.h"

namespace {

// The most of a name that a listing keeps: names the launcher takes are at most 259 bytes, and a
// damaged archive may declare 4 GiB.
constexpr std::uint32_t KEPT_NAME_BYTES = 4096;

// Forward reads over the archive's bytes, knowing how many are left.
class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual std::uint64_t Size() const = 0;
  virtual std::uint64_t At() const = 0;
  // Copies `count` bytes (no more than Left()) and moves past them.
  virtual bool Take(void* out, std::size_t count) = 0;
  virtual bool Skip(std::uint64_t count) = 0;

  // The cursor tracks both size and position itself, so Left() needs no query to the file.
  std::uint64_t Left() const { return Size() - At(); }
  bool U32(std::uint32_t& value) {
    std::uint8_t b[4];
    // Checking Left() first turns a short archive into a false return instead of a partial read.
    if (Left() < 4 || !Take(b, 4)) return false;
    value = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
    return true;
  }
};

class BytesCursor : public Cursor {
 public:
  explicit BytesCursor(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::uint64_t At() const override { return at_; }
  bool Take(void* out, std::size_t count) override {
    if (count > Left()) return false;
    if (count > 0) std::memcpy(out, bytes_.data() + at_, count);
    at_ += count;
    return true;
  }
  bool Skip(std::uint64_t count) override {
    if (count > Left()) return false;
    at_ += count;
    return true;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::uint64_t at_ = 0;
};

class FileCursor : public Cursor {
 public:
  FileCursor(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  std::uint64_t At() const override { return at_; }
  bool Take(void* out, std::size_t count) override {
    // at_ moves only after a full fread, so it stays in step with the file position while reads
    // succeed.
    if (count > Left() || std::fread(out, 1, count, file_) != count) return false;
    at_ += count;
    return true;
  }
  bool Skip(std::uint64_t count) override {
    // Seeking to an absolute offset keeps the file position matched to at_.
    if (count > Left() || !SeekTo(file_, at_ + count)) return false;
    at_ += count;
    return true;
  }

 private:
  std::FILE* file_;
  std::uint64_t size_;
  std::uint64_t at_ = 0;
};

BundleListing List(Cursor& cursor) {
  BundleListing listing;
  listing.size = cursor.Size();
  char magic[sizeof BUNDLE_MAGIC] = {};
  if (cursor.Left() < sizeof magic || !cursor.Take(magic, sizeof magic) ||
      std::memcmp(magic, BUNDLE_MAGIC, sizeof magic) != 0) {
    listing.fault = "it does not begin with \"HEN\"";
    return listing;
  }
  std::uint32_t count = 0, index = 0;
  if (!cursor.U32(count) || !cursor.U32(listing.launchFlag) || !cursor.U32(index)) {
    listing.fault = "it ends inside its 15-byte header";
    return listing;
  }
  // The count and index are taken as signed. A count above INT32_MAX becomes negative, so the loop
  // lists nothing; a negative index makes LaunchEntry give -1.
  listing.entryCount = static_cast<std::int32_t>(count);
  listing.launchIndex = static_cast<std::int32_t>(index);
  // With no entries, `end` is where the header ends.
  listing.end = cursor.At();

  for (std::int32_t i = 0; i < listing.entryCount; ++i) {
    ListedEntry entry;
    const std::string where = "entry " + std::to_string(i);
    if (!cursor.U32(entry.nameLength)) {
      listing.fault = "it ends before " + where + " (" + std::to_string(listing.entryCount) + " declared)";
      return listing;
    }
    if (entry.nameLength > cursor.Left()) {
      listing.fault = where + " ends inside its name";
      return listing;
    }
    // At most 4096 bytes of a name are kept and the rest is skipped. A declared length of 5000
    // keeps 4096 bytes and skips 904, so a huge declared name costs no memory.
    std::string name(entry.nameLength < KEPT_NAME_BYTES ? entry.nameLength : KEPT_NAME_BYTES, '\0');
    if (!cursor.Take(name.data(), name.size()) || !cursor.Skip(entry.nameLength - name.size())) {
      listing.fault = where + " cannot be read";
      return listing;
    }
    // The name is cut at the first zero byte, as the launcher takes it, and zeroInName records
    // that the kept bytes went further.
    entry.name.assign(name.c_str(), strnlen(name.c_str(), name.size()));
    entry.zeroInName = entry.name.size() < name.size();
    if (!cursor.U32(entry.size)) {
      listing.fault = where + " (" + entry.name + ") ends before its data size";
      return listing;
    }
    entry.dataOffset = cursor.At();
    // A shortfall is reported with the declared and present byte counts before anything is
    // skipped.
    if (entry.size > cursor.Left()) {
      listing.fault = where + " (" + entry.name + ") ends inside its data: " + std::to_string(entry.size) +
                      " bytes declared, " + std::to_string(cursor.Left()) + " there";
      return listing;
    }
    if (!cursor.Skip(entry.size)) {
      listing.fault = where + " cannot be read";
      return listing;
    }
    listing.entries.push_back(entry);
    // `end` advances only once the entry is complete.
    listing.end = cursor.At();
  }
  return listing;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

BundleListing ListBundle(const std::vector<std::uint8_t>& bundle) {
  BytesCursor cursor(bundle);
  return List(cursor);
}

bool ListBundleFile(const std::string& path, BundleListing& listing) {
  // The deleter closes the file on every return path.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  std::uint64_t size = 0;
  if (!file || !SizeOfFile(file.get(), size)) return false;
  FileCursor cursor(file.get(), size);
  listing = List(cursor);
  return true;
}
