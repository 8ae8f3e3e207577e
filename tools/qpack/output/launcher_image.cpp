#include "launcher_image.h"

#include "byte_access.h"
#include "launcher_resources.h"
#include "messages.h"
#include "replace_resources.h"
#include "resource_tree.h"

namespace {

constexpr std::uint16_t SUBSYSTEM_WINDOWS_GUI = 2;

bool Carries(const std::vector<ResourceLeaf>& leaves, std::uint16_t type, int id) {
  for (const ResourceLeaf& leaf : leaves) {
    if (IsResource(leaf.type, leaf.name, type, id)) return true;
  }
  return false;
}

// What the executable lacks to be a launcher of this project, listed; empty when nothing.
std::string Shortcomings(const LauncherImage& launcher) {
  std::vector<std::string> missing;
  const PeImage& image = launcher.image;
  const std::size_t subsystem = image.optionalHeaderOffset + 68;
  if (!InRange(image.bytes, subsystem, 2) || GetU16(image.bytes, subsystem) != SUBSYSTEM_WINDOWS_GUI)
    missing.push_back("it is not a Windows GUI program");
  std::vector<ResourceLeaf> leaves;
  if (!ReadResourceLeaves(image, launcher.file, leaves).empty()) leaves.clear();
  if (!Carries(leaves, TYPE_BITMAP, SPLASH_ID)) missing.push_back("no splash bitmap 106");
  if (!Carries(leaves, TYPE_GROUP_ICON, ICON_GROUP_ID)) missing.push_back("no icon group 101");
  if (!Carries(leaves, TYPE_VERSION, -1)) missing.push_back("no version block");
  std::string text;
  for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? ", " : "") + missing[i];
  return text;
}

}  // namespace

std::string OpenLauncher(const std::string& path, LauncherImage& launcher) {
  launcher.path = path;
  if (!launcher.file.Open(path)) return path + ": cannot be read: " + SystemReason();
  if (std::string error = ParsePeHeaders(launcher.file, launcher.image); !error.empty()) return path + ": " + error;
  if (std::string missing = Shortcomings(launcher); !missing.empty())
    return path + ": not a launcher of this project (" + missing + "); give launcher_base.exe of its build";
  return {};
}

std::string CollectLauncherResources(const LauncherImage& launcher, std::vector<ResourceItem>& items) {
  return CollectResources(launcher.image, launcher.file, launcher.path, items);
}

std::string LayOutLauncher(const LauncherImage& launcher, const std::vector<ResourceItem>& items, ImagePieces& out,
                           bool& certificateRemoved) {
  return ReplaceResourcesInPieces(launcher.image, launcher.file, items, out, certificateRemoved);
}

std::uint64_t ImageSizeOf(const ImagePieces& pieces) {
  if (pieces.List().empty() || pieces.List().front().external) return 0;
  const std::vector<std::uint8_t>& headers = pieces.List().front().bytes;
  if (headers.size() < 0x40) return 0;
  const std::size_t at = std::size_t{GetU32(headers, 0x3C)} + 24 + 56;  // the signature, the file header, SizeOfImage
  return at + 4 <= headers.size() ? GetU32(headers, at) : 0;
}

std::string TooLargeToLoad(std::uint64_t imageSize) {
  if (imageSize <= MAX_LOADABLE_IMAGE) return {};
  return "the launcher's image would be " + std::to_string(imageSize) + " bytes, more than the " +
         std::to_string(MAX_LOADABLE_IMAGE) +
         " that Windows loads (it maps no image over about 1.9 GB, of either width): make the payload smaller, or "
         "compress it better (a higher --level; payloads of installers, cabinets and media that do not compress "
         "cannot be carried beyond that)";
}
