#include "binding.h"

#include <algorithm>

namespace {

constexpr std::uint32_t PACKAGE_CODE_PAGE = 1252;

}  // namespace

void SetPackage(std::vector<ResourceItem>& items, const ExternalData& package) {
  const ResourceKey type = PackageType();
  const ResourceKey name = ResourceKey::Id(PACKAGE_ID);
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const ResourceItem& item) { return item.type == type && item.name == name; }),
              items.end());
  items.push_back(ResourceItem{type, name, 0, PACKAGE_CODE_PAGE, {}, package});
}
