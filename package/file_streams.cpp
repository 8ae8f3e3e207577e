/*
 * Adapts C runtime FILE streams to the unpack pipeline's package source and bundle sink, and
 * connects them in UnpackPackageFile. FilePackageData reads the 13-byte header first. It then
 * serves the compressed data in order through Read, and at any offset through ReadAt; both share
 * one stream under lock_. StreamBundle writes the bundle archive and can flush and reread it from
 * its start, or cut it to zero length.
 */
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
  // A short read means the file is smaller than the header. On success the stream stands just past
  // the header, where Read continues.
  if (file_ == nullptr || std::fread(bytes, 1, sizeof bytes, file_) != sizeof bytes) return false;
  header = ParsePackageHeader(bytes);
  return true;
}

namespace {

// Moves to byte `at` of `file`, wherever it lies past 2 GiB.
bool SeekTo(std::FILE* file, std::uint64_t at) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(at), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
}

std::uint64_t Position(std::FILE* file) {
#ifdef _WIN32
  return static_cast<std::uint64_t>(_ftelli64(file));
#else
  return static_cast<std::uint64_t>(ftello(file));
#endif
}

}  // namespace

std::size_t FilePackageData::Read(std::uint8_t* buffer, std::size_t capacity) {
  Locked locked(lock_);
  return std::fread(buffer, 1, capacity, file_);
}

std::size_t FilePackageData::ReadAt(std::uint64_t at, std::uint8_t* buffer, std::size_t count) {
  Locked locked(lock_);
  if (file_ == nullptr) return 0;
  // The position is saved and restored so that the next sequential Read goes on where it stood.
  // Holding the lock keeps another thread from moving the position between these steps.
  const std::uint64_t back = Position(file_);
  const std::size_t got = SeekTo(file_, at) ? std::fread(buffer, 1, count, file_) : 0;
  SeekTo(file_, back);
  return got;
}

bool FilePackageData::Rewind() {
  // Goes back to the first byte after the header, so the LZMA data can be read again from their
  // start.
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

// C streams need a flush or seek between output and input. Flushing first also makes every written
// byte visible to the reads that follow.
bool StreamBundle::ReadFromStart() { return std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0; }

std::size_t StreamBundle::Read(std::uint8_t* buffer, std::size_t capacity) { return std::fread(buffer, 1, capacity, file_); }

bool StreamBundle::Empty() {
  std::fflush(file_);
  // Rewinding before the cut leaves the next write at offset 0 of the now empty file.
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
  // "wb+" creates or truncates the bundle file and opens it for writing now and for the later
  // reads back.
  StreamFile bundleStream(std::fopen(bundleFile, "wb+"));
  if (!bundleStream) return EXIT_BUNDLE_OPEN;
  FilePackageData data(std::fopen(packageFile, "rb"));
  PackageHeader header;
  if (!data.ReadHeader(header)) return EXIT_PACKAGE_DAMAGED;
  StreamBundle bundle(bundleStream.get());
  BundleExtractor extractor(files, codePage, launchPath);
  JoiningWaiter waiter;
  const SliceDecoding slices = MachineSliceDecoding();
  return UnpackPackage(header, data, bundle, &extractor, waiter, progress, PackageReaders{&slices, DecodeZstd});
}
