/*
 * Binds a package stream into a launcher. It collects the launcher's resources, removes any
 * resource with the package's type and id, and appends one pointing at the package stream with
 * language 0 and code page 1252. It then lays out the result through ReplaceResourcesInPieces.
 */
#include "binding.h"

#include <algorithm>

#include "replace_resources.h"

namespace {

constexpr std::uint32_t PACKAGE_CODE_PAGE = 1252;

}  // namespace

std::string BindPackage(const PeImage& launcher, const ExternalData& package, ImagePieces& out, bool& certificateRemoved) {
  std::vector<ResourceItem> items;
  if (std::string error = CollectResources(launcher, items); !error.empty()) return error;

  const ResourceKey type = PackageType();
  const ResourceKey name = ResourceKey::Id(PACKAGE_ID);
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const ResourceItem& item) { return item.type == type && item.name == name; }),
              items.end());
  items.push_back(ResourceItem{type, name, 0, PACKAGE_CODE_PAGE, {}, package});
  return ReplaceResourcesInPieces(launcher, items, out, certificateRemoved);
}
