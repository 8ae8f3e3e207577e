/*
 * Finds the package resource and reads it in place: the header from its first bytes, the data
 * either in order from a cursor that starts, and rewinds, just past the header, or at any offset
 * counted from the package's own start.
 */
#include "package_resource.h"

#include <cstring>

#include "resource.h"

namespace {

constexpr char PACKAGE_TYPE[] = "PACKAGE";

}  // namespace

PackageResource FindPackageResource() {
  PackageResource package;
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_PACKAGE), PACKAGE_TYPE);
  HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
  package.bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  package.length = package.bytes ? SizeofResource(nullptr, resource) : 0;
  return package;
}

bool ResourcePackageData::ReadHeader(PackageHeader& header) const {
  if (package_.bytes == nullptr || package_.length < PACKAGE_HEADER_SIZE) return false;
  std::uint8_t bytes[PACKAGE_HEADER_SIZE];
  std::memcpy(bytes, package_.bytes, sizeof bytes);
  header = ParsePackageHeader(bytes);
  return true;
}

std::size_t ResourcePackageData::Read(std::uint8_t* buffer, std::size_t capacity) {
  const DWORD left = package_.length - at_;
  // Clamps to what is left: with 10 bytes left and room for 64, 10 are copied, and the next call
  // returns 0.
  const DWORD count = capacity < left ? static_cast<DWORD>(capacity) : left;
  std::memcpy(buffer, package_.bytes + at_, count);
  at_ += count;
  return count;
}

std::size_t ResourcePackageData::ReadAt(std::uint64_t at, std::uint8_t* buffer, std::size_t count) {
  // An offset at or past the end gives nothing.
  if (at >= package_.length) return 0;
  const std::uint64_t left = package_.length - at;
  const std::size_t got = count < left ? count : static_cast<std::size_t>(left);
  std::memcpy(buffer, package_.bytes + at, got);
  return got;
}

bool ResourcePackageData::Rewind() {
  at_ = PACKAGE_HEADER_SIZE;
  return true;
}
