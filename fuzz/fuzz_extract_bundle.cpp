// ExtractBundle (the launcher's extraction, fed in chunks) on any bytes: every file it writes is a plain file directly inside the extraction
// folder with a safe name, nothing appears outside it, and the launch path (when set) names one of
// them. The packing tool's archive reader runs on the same bytes.
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "bundle_listing.h"
#include "entry_name.h"
#include "exit_codes.h"
#include "extract_bundle.h"
#include "fuzz_area.h"
#include "stream_entry_files.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzArea area;
  const fs::path out = area.path() / "out";
  fs::remove_all(out);
  fs::create_directory(out);
  area.Write("bundle.tmp", data, size);

  char launchPath[PATH_BUFFER_SIZE] = {};
  StreamEntryFiles files(out.string().c_str());
  const int result = ExtractBundle(area.File("bundle.tmp").c_str(), files, WesternEuropeanCodePage(), launchPath);
  if (result != EXIT_OK && result != EXIT_BUNDLE_MAGIC && result != EXIT_ENTRY_CREATE) FuzzArea::Fail("unknown result");

  for (const auto& item : fs::directory_iterator(area.path()))
    if (item.path() != out && item.path().filename() != "bundle.tmp") FuzzArea::Fail("a file outside the folder");
  for (const auto& item : fs::directory_iterator(out)) {
    if (!item.is_regular_file() || item.is_symlink()) FuzzArea::Fail("not a plain file");
    if (!IsSafeEntryName(item.path().filename().string(), WesternEuropeanCodePage())) FuzzArea::Fail("an unsafe name was written");
  }
  if (launchPath[0] != '\0') {
    if (std::strncmp(launchPath, out.string().c_str(), out.string().size()) != 0) FuzzArea::Fail("launch path outside");
  }

  const std::vector<std::uint8_t> bytes(data, data + size);
  const BundleListing listing = ListBundle(bytes);
  if (listing.end > size) FuzzArea::Fail("the listing reads past the archive");
  for (const ListedEntry& e : listing.entries)
    if (e.dataOffset + e.size > size) FuzzArea::Fail("an entry's data past the archive");
  return 0;
}
