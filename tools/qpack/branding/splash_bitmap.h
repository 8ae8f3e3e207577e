#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The device-independent bitmap of a .bmp file as the splash resource (bitmap 106) holds it: the
// file without its 14-byte file header. Only what the launcher draws is taken: 24 bits per pixel,
// uncompressed. Returns an empty string, or why the file cannot be the splash picture.
std::string ReadSplashBitmap(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& bitmap);

// A bitmap resource's width and height, "403x142"; empty when it has no header.
std::string BitmapSize(const std::vector<std::uint8_t>& bitmap);
