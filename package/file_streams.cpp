#include "file_streams.h"

#include "exit_codes.h"
#include "stream_file.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

bool FilePackageData::ReadHeader(PackageHeader& header) {
  std::uint8_t bytes[PACKAGE_HEADER_SIZE];
  if (file_ == nullptr || std::fread(bytes, 1, sizeof bytes, file_) != sizeof bytes) return false;
  header = ParsePackageHeader(bytes);
  return true;
}

std::size_t FilePackageData::Read(std::uint8_t* buffer, std::size_t capacity) {
  return std::fread(buffer, 1, capacity, file_);
}

bool FilePackageData::Rewind() {
  return file_ != nullptr && std::fseek(file_, static_cast<long>(PACKAGE_HEADER_SIZE), SEEK_SET) == 0;
}

FilePackageData::~FilePackageData() { Release(); }

void FilePackageData::Release() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool StreamBundle::Write(const std::uint8_t* bytes, std::size_t count) {
  return std::fwrite(bytes, 1, count, file_) == count;
}

bool StreamBundle::ReadFromStart() { return std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0; }

std::size_t StreamBundle::Read(std::uint8_t* buffer, std::size_t capacity) { return std::fread(buffer, 1, capacity, file_); }

bool StreamBundle::Empty() {
  std::fflush(file_);
  std::rewind(file_);
#ifdef _WIN32
  return _chsize(_fileno(file_), 0) == 0;
#else
  return ftruncate(fileno(file_), 0) == 0;
#endif
}

std::size_t StreamSource::Read(std::uint8_t* buffer, std::size_t capacity) { return std::fread(buffer, 1, capacity, file_); }

int UnpackPackageFile(const char* packageFile, const char* bundleFile, EntryFiles& files, const NameCodePage& codePage,
                      char (&launchPath)[PATH_BUFFER_SIZE], DecodeProgress* progress) {
  StreamFile bundleStream(std::fopen(bundleFile, "wb+"));
  if (!bundleStream) return EXIT_BUNDLE_OPEN;
  FilePackageData data(std::fopen(packageFile, "rb"));
  PackageHeader header;
  if (!data.ReadHeader(header)) return EXIT_BUNDLE_MAGIC;
  StreamBundle bundle(bundleStream.get());
  BundleExtractor extractor(files, codePage, launchPath);
  JoiningWaiter waiter;
  return UnpackPackage(header, data, bundle, &extractor, waiter, progress);
}