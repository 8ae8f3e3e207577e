#include "binding.h"

#include <algorithm>

#include "pe_image.h"
#include "replace_resources.h"

namespace {

constexpr std::uint32_t PACKAGE_CODE_PAGE = 1252;

}  // namespace

std::string BindPackage(const std::vector<std::uint8_t>& launcher, const std::vector<std::uint8_t>& package,
                        std::vector<std::uint8_t>& out, bool& certificateRemoved) {
  PeImage image;
  if (std::string error = ParsePeImage(launcher, image); !error.empty()) return error;
  std::vector<ResourceItem> items;
  if (std::string error = CollectResources(image, items); !error.empty()) return error;

  const ResourceKey type = PackageType();
  const ResourceKey name = ResourceKey::Id(PACKAGE_ID);
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const ResourceItem& item) { return item.type == type && item.name == name; }),
              items.end());
  items.push_back(ResourceItem{type, name, 0, PACKAGE_CODE_PAGE, package});
  return ReplaceResources(image, std::move(items), out, certificateRemoved);
}
