/*
 * Checks a .bmp file's bytes as a splash picture and turns them into a packed DIB: the info
 * header, any color table, then the pixel rows, without the 14-byte file header. ReadSplashBitmap
 * returns the first problem as text and fills `bitmap` only when every check passes. BitmapSize
 * reads the width and height back out of such a packed DIB, whose info header starts at offset 0.
 */
#include "splash_bitmap.h"

#include <cstdlib>

#include "byte_access.h"

namespace {

constexpr std::size_t FILE_HEADER_SIZE = 14;
constexpr std::uint32_t INFO_HEADER_SIZE = 40;   // BITMAPINFOHEADER
constexpr std::uint32_t V4_HEADER_SIZE = 108;    // BITMAPV4HEADER
constexpr std::uint32_t V5_HEADER_SIZE = 124;    // BITMAPV5HEADER
constexpr std::uint32_t BI_RGB = 0;

// Width and height are signed in the info header, and a negative height stands for top-down rows,
// so the code below uses abs on it.
std::int32_t S32(const std::vector<std::uint8_t>& b, std::size_t at) { return static_cast<std::int32_t>(GetU32(b, at)); }

}  // namespace

std::string ReadSplashBitmap(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& bitmap) {
  if (!InRange(file, 0, FILE_HEADER_SIZE + INFO_HEADER_SIZE) || file[0] != 'B' || file[1] != 'M')
    return "not a .bmp file (no BM header)";
  const std::size_t info = FILE_HEADER_SIZE;
  const std::uint32_t headerSize = GetU32(file, info);
  if (headerSize != INFO_HEADER_SIZE && headerSize != V4_HEADER_SIZE && headerSize != V5_HEADER_SIZE)
    return "a bitmap header of " + std::to_string(headerSize) + " bytes, which Windows does not draw";
  const std::int32_t width = S32(file, info + 4);
  const std::int32_t height = S32(file, info + 8);
  const std::uint16_t bits = GetU16(file, info + 14);
  const std::uint32_t compression = GetU32(file, info + 16);
  const std::uint32_t colorsUsed = GetU32(file, info + 32);
  if (bits != 24 || compression != BI_RGB) {
    return std::to_string(bits) + " bits per pixel" + (compression != BI_RGB ? ", compressed" : "") +
           ": the splash takes 24-bit uncompressed bitmaps only (save it as 24-bit BMP)";
  }
  // Zero or negative width is refused, and a negative height passes and counts by its absolute
  // value. The 16384 limit keeps rowSize times height far inside 64 bits.
  if (width <= 0 || height == 0 || width > 16384 || std::abs(height) > 16384) return "a bitmap of no or of excessive size";
  // Each row is padded to a multiple of 4 bytes. A width of 403 gives 1209 bytes, rounded up to
  // 1212; with a height of 142 the pixels take 172104 bytes.
  const std::uint64_t rowSize = (std::uint64_t{static_cast<std::uint32_t>(width)} * 3 + 3) / 4 * 4;
  const std::uint64_t pixels = rowSize * static_cast<std::uint64_t>(std::abs(height));
  const std::uint32_t dataOffset = GetU32(file, 10);
  const std::uint64_t tableSize = std::uint64_t{colorsUsed} * 4;
  // Both ranges are checked before anything is copied, so the assign and insert below stay inside
  // the file. The pixels are taken from dataOffset rather than assumed to follow the color table.
  if (!InRange(file, info, headerSize + tableSize) || !InRange(file, dataOffset, pixels))
    return "the bitmap file ends before its pixels";
  // The header (and a color table, if any), then the pixels: a packed DIB as LoadBitmap reads it.
  bitmap.assign(file.begin() + info, file.begin() + info + headerSize + tableSize);
  bitmap.insert(bitmap.end(), file.begin() + dataOffset, file.begin() + dataOffset + pixels);
  return {};
}

std::string BitmapSize(const std::vector<std::uint8_t>& bitmap) {
  // A buffer shorter than the 40-byte header gives an empty string instead of a read past its end.
  if (!InRange(bitmap, 0, INFO_HEADER_SIZE)) return {};
  return std::to_string(S32(bitmap, 4)) + "x" + std::to_string(std::abs(S32(bitmap, 8)));
}
