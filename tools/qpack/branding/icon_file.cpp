/*
 * Reads an .ico file's directory and image data into IconImage values and builds the resource form
 * of an icon group from them. ParseIconFile checks the 6-byte header and each 16-byte file entry,
 * copies each image's bytes out, and accepts only PNG or BITMAPINFOHEADER data. IconGroup writes
 * the same header with 14-byte entries, replacing file offsets with consecutive resource ids.
 * IconGroupSizes reads those entries back as text for describing a launcher.
 */
#include "icon_file.h"

#include <cstring>

#include "byte_access.h"
#include "little_endian.h"

namespace {

constexpr std::size_t DIRECTORY_SIZE = 6;
constexpr std::size_t FILE_ENTRY_SIZE = 16;
constexpr std::size_t GROUP_ENTRY_SIZE = 14;
constexpr std::uint16_t ICON_TYPE = 1;
// The eight-byte PNG file signature that a PNG-compressed image starts with.
constexpr std::uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint32_t BITMAP_HEADER_SIZE = 40;
constexpr std::uint16_t MAX_IMAGES = 256;

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

std::string ParseIconFile(const std::vector<std::uint8_t>& bytes, std::vector<IconImage>& images) {
  images.clear();
  // An .ico header has reserved word 0 and type 1; a cursor file (type 2) is refused here.
  if (!InRange(bytes, 0, DIRECTORY_SIZE) || GetU16(bytes, 0) != 0 || GetU16(bytes, 2) != ICON_TYPE)
    return "not an icon file (no .ico header)";
  const std::uint16_t count = GetU16(bytes, 4);
  if (count == 0 || count > MAX_IMAGES) return "an icon file must hold 1 to 256 images";
  // Counted in 64 bits so that count × 16 cannot wrap; 256 entries need 4096 bytes after the
  // header.
  if (!InRange(bytes, DIRECTORY_SIZE, std::uint64_t{count} * FILE_ENTRY_SIZE)) return "the icon file ends in its directory";
  for (std::uint16_t i = 0; i < count; ++i) {
    // File entries are width, height, colour count, a reserved byte, planes, bit count, data size
    // and data offset.
    const std::size_t entry = DIRECTORY_SIZE + i * FILE_ENTRY_SIZE;
    IconImage image;
    image.width = bytes[entry];
    image.height = bytes[entry + 1];
    image.colorCount = bytes[entry + 2];
    image.planes = GetU16(bytes, entry + 4);
    image.bitCount = GetU16(bytes, entry + 6);
    const std::uint32_t size = GetU32(bytes, entry + 8);
    const std::uint32_t offset = GetU32(bytes, entry + 12);
    const std::string which = "image " + std::to_string(i + 1);
    // A zero-sized image is refused before its bytes are copied.
    if (size == 0 || !InRange(bytes, offset, size)) return which + " lies outside the icon file";
    image.data.assign(bytes.begin() + offset, bytes.begin() + offset + size);
    const bool png = size >= sizeof PNG_SIGNATURE && std::memcmp(image.data.data(), PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0;
    // A bitmap image is recognised by its header's own size field, the first 32-bit value, being
    // 40.
    const bool bitmap = size >= BITMAP_HEADER_SIZE && GetU32(image.data, 0) == BITMAP_HEADER_SIZE;
    if (!png && !bitmap) return which + " is neither a bitmap nor a PNG image";
    images.push_back(std::move(image));
  }
  return {};
}

std::vector<std::uint8_t> IconGroup(const std::vector<IconImage>& images, std::uint16_t firstId) {
  std::vector<std::uint8_t> group;
  PutU16(group, 0);
  PutU16(group, ICON_TYPE);
  PutU16(group, static_cast<std::uint16_t>(images.size()));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const IconImage& image = images[i];
    // The fourth byte is the reserved one, written as 0; entries are 14 bytes because the 4-byte
    // file offset becomes a 2-byte id.
    group.insert(group.end(), {image.width, image.height, image.colorCount, 0});
    PutU16(group, image.planes);
    PutU16(group, image.bitCount);
    AppendU32(group, static_cast<std::uint32_t>(image.data.size()));
    // Example: three images with firstId 1 get ids 1, 2 and 3, the ids their icon resources must
    // be stored under.
    PutU16(group, static_cast<std::uint16_t>(firstId + i));
  }
  return group;
}

std::vector<std::string> IconGroupSizes(const std::vector<std::uint8_t>& group) {
  std::vector<std::string> sizes;
  if (!InRange(group, 0, DIRECTORY_SIZE)) return sizes;
  const std::uint16_t count = GetU16(group, 4);
  // Entries that run past the group's bytes end the listing, so a short group gives the sizes it
  // holds whole.
  for (std::uint16_t i = 0; i < count && InRange(group, DIRECTORY_SIZE + i * GROUP_ENTRY_SIZE, GROUP_ENTRY_SIZE); ++i) {
    const std::size_t entry = DIRECTORY_SIZE + i * GROUP_ENTRY_SIZE;
    // A stored width or height of 0 means 256, so entry bytes 0, 0 with 32 bits read "256x256
    // 32bpp".
    const unsigned width = group[entry] ? group[entry] : 256;
    const unsigned height = group[entry + 1] ? group[entry + 1] : 256;
    sizes.push_back(std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(GetU16(group, entry + 6)) + "bpp");
  }
  return sizes;
}
