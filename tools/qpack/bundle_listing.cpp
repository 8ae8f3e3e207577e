/*
 * Walks a decoded bundle archive and lists its entries without copying their data: each entry's
 * name, declared size and data offset. A Cursor reads 32-bit fields and skips spans, refusing any
 * that would run past the end. The walk stops at the first field or span that does not fit and
 * records why in fault. The entries already read are kept, so a damaged archive is still listed as
 * far as it goes.
 */
#include "bundle_listing.h"

#include <cstring>

#include "bundle_format.h"

namespace {

class Cursor {
 public:
  explicit Cursor(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  // Least significant byte first: bytes 01 02 00 00 give 0x201 = 513.
  bool U32(std::uint32_t& value) {
    // at_ never passes the end, so this subtraction cannot wrap.
    if (bytes_.size() - at_ < 4) return false;
    value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes_[at_ + static_cast<std::size_t>(i)];
    at_ += 4;
    return true;
  }

  // Comparing against what is left, rather than adding to at_, means a huge count cannot overflow.
  bool Skip(std::uint64_t count) {
    if (count > bytes_.size() - at_) return false;
    at_ += static_cast<std::size_t>(count);
    return true;
  }

  std::size_t at() const { return at_; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

}  // namespace

BundleListing ListBundle(const std::vector<std::uint8_t>& bundle) {
  BundleListing listing;
  if (bundle.size() < sizeof BUNDLE_MAGIC || std::memcmp(bundle.data(), BUNDLE_MAGIC, sizeof BUNDLE_MAGIC) != 0) {
    listing.fault = "it does not begin with \"HEN\"";
    return listing;
  }
  Cursor cursor(bundle);
  cursor.Skip(sizeof BUNDLE_MAGIC);
  std::uint32_t count = 0, index = 0;
  if (!cursor.U32(count) || !cursor.U32(listing.launchFlag) || !cursor.U32(index)) {
    listing.fault = "it ends inside its 15-byte header";
    return listing;
  }
  listing.entryCount = static_cast<std::int32_t>(count);
  listing.launchIndex = static_cast<std::int32_t>(index);
  // end marks the close of the last whole part read, header or entry; whatever follows it is
  // trailing or damaged.
  listing.end = cursor.at();

  for (std::int32_t i = 0; i < listing.entryCount; ++i) {
    ListedEntry entry;
    const std::string where = "entry " + std::to_string(i);
    if (!cursor.U32(entry.nameLength)) {
      listing.fault = "it ends before " + where + " (" + std::to_string(listing.entryCount) + " declared)";
      return listing;
    }
    const std::size_t nameAt = cursor.at();
    if (!cursor.Skip(entry.nameLength)) {
      listing.fault = where + " ends inside its name";
      return listing;
    }
    const char* name = reinterpret_cast<const char*>(bundle.data() + nameAt);
    // The name stops at its first zero byte: a 5-byte name "ab", 0, "cd" lists as "ab" with
    // zeroInName set. strnlen stays within the bytes Skip proved present.
    entry.name.assign(name, strnlen(name, entry.nameLength));
    entry.zeroInName = entry.name.size() < entry.nameLength;
    if (!cursor.U32(entry.size)) {
      listing.fault = where + " (" + entry.name + ") ends before its data size";
      return listing;
    }
    entry.dataOffset = cursor.at();
    if (!cursor.Skip(entry.size)) {
      listing.fault = where + " (" + entry.name + ") ends inside its data: " + std::to_string(entry.size) +
                      " bytes declared, " + std::to_string(bundle.size() - entry.dataOffset) + " there";
      return listing;
    }
    listing.entries.push_back(entry);
    listing.end = cursor.at();
  }
  return listing;
}
