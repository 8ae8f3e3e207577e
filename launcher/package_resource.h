#pragma once

#include <windows.h>

#include "run_objects.h"
#include "unpack_pipeline.h"

// The package the launcher carries: the bytes of its own IDR_PACKAGE resource ("PACKAGE" 105), in
// its image for the life of the process; null bytes when it carries none.
struct PackageResource {
  const BYTE* bytes = nullptr;
  DWORD length = 0;
};

PackageResource FindPackageResource();

// The carried package's LZMA data, read from the image itself: the bytes the package file was
// written with, which nobody can change there. Released, the package file is deleted.
class ResourcePackageData : public PackageData {
 public:
  ResourcePackageData(const PackageResource& package, RunObjects& objects) : package_(package), objects_(objects) {}

  // The package's header; false when the package is shorter than it.
  bool ReadHeader(PackageHeader& header) const;

  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override;
  std::size_t ReadAt(std::uint64_t at, std::uint8_t* buffer, std::size_t count) override;
  bool Rewind() override;
  void Release() override { objects_.DeletePackageFile(); }

 private:
  const PackageResource& package_;
  RunObjects& objects_;
  DWORD at_ = PACKAGE_HEADER_SIZE;
};
