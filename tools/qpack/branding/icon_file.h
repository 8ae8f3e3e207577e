#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One image of an .ico file, with what an icon group's directory says of it.
struct IconImage {
  std::uint8_t width = 0;   // 0 for 256
  std::uint8_t height = 0;
  std::uint8_t colorCount = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::vector<std::uint8_t> data;  // a BITMAPINFOHEADER image, or a PNG
};

// Reads the images of the .ico file `bytes` (any number, PNG-compressed ones included). Returns an
// empty string, or what makes it no icon file.
std::string ParseIconFile(const std::vector<std::uint8_t>& bytes, std::vector<IconImage>& images);

// The icon group resource (GRPICONDIR) for `images`, whose icon resources get the ids firstId on.
std::vector<std::uint8_t> IconGroup(const std::vector<IconImage>& images, std::uint16_t firstId);

// The sizes an icon group lists, "16x16 32bpp" each.
std::vector<std::string> IconGroupSizes(const std::vector<std::uint8_t>& group);
