#include "elevation_check.h"

#include "manifest.h"
#include "pe_image.h"
#include "resource_tree.h"

namespace {

constexpr std::uint16_t TYPE_MANIFEST = 24;

// A part of another file, read as a file of its own.
class PartAccess : public RandomAccess {
 public:
  PartAccess(const RandomAccess& file, std::uint64_t offset, std::uint64_t size)
      : file_(file), offset_(offset), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t at, void* out, std::size_t count) const override {
    return at <= size_ && count <= size_ - at && file_.Read(offset_ + at, out, count);
  }

 private:
  const RandomAccess& file_;
  std::uint64_t offset_;
  std::uint64_t size_;
};

// How much a level asks for: none or asInvoker, the highest available, administrator.
int Rank(const std::string& level) {
  if (level == "requireAdministrator") return 2;
  if (level == "highestAvailable") return 1;
  return 0;
}

}  // namespace

std::string ProgramExecutionLevel(const RandomAccess& program) {
  PeImage image;
  std::vector<ResourceLeaf> leaves;
  if (!ParsePeHeaders(program, image).empty() || !ReadResourceLeaves(image, program, leaves).empty()) return {};
  for (const ResourceLeaf& leaf : leaves) {
    if (leaf.type.named || leaf.type.id != TYPE_MANIFEST) continue;
    std::vector<std::uint8_t> manifest(leaf.size);
    if (!program.Read(leaf.dataOffset, manifest.data(), manifest.size())) return {};
    return RequestedExecutionLevel(manifest);
  }
  return {};
}

std::string ProgramExecutionLevel(const RandomAccess& file, std::uint64_t offset, std::uint64_t size) {
  return ProgramExecutionLevel(PartAccess(file, offset, size));
}

std::string LauncherExecutionLevel(const std::vector<ResourceItem>& items) {
  for (const ResourceItem& item : items) {
    if (!item.type.named && item.type.id == TYPE_MANIFEST) return RequestedExecutionLevel(item.data);
  }
  return {};
}

std::string ElevationExposure(const std::string& entry, const std::string& programLevel,
                              const std::string& launcherLevel) {
  if (Rank(programLevel) <= Rank(launcherLevel)) return {};
  return "the setup program " + entry + " asks for " + programLevel + " and the launcher for " +
         (launcherLevel.empty() ? std::string("nothing (no manifest)") : launcherLevel) +
         ": started unelevated, the launcher unpacks it into the user's temporary directory, where the user's other "
         "programs can change it, or put a DLL beside it, before it elevates; --execution-level " + programLevel +
         " makes the launcher elevate first and unpack into the system's protected folder";
}
