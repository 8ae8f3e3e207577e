/*
 * Edits a launcher's resource list to carry a given package. SetPackage removes the old package
 * and every "SLICES" item, then appends the new package and, for a sliced package, a "SLICES"
 * marker. CarriesSlices and DecodesZstd only test whether some item has the type.
 */
#include "binding.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::uint32_t PACKAGE_CODE_PAGE = 1252;

}  // namespace

void SetPackage(std::vector<ResourceItem>& items, const ExternalData& package, bool sliced) {
  const ResourceKey type = PackageType();
  const ResourceKey name = ResourceKey::Id(PACKAGE_ID);
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const ResourceItem& item) {
                               // Every "SLICES" item goes whatever its name, so an unsliced
                               // package never keeps an old marker.
                               return (item.type == type && item.name == name) || item.type == SlicesType();
                             }),
              items.end());
  // The package has no inline bytes; its content is the ExternalData.
  items.push_back(ResourceItem{type, name, 0, PACKAGE_CODE_PAGE, {}, package});
  const std::string marker = "parallel";
  if (sliced)
    items.push_back(ResourceItem{SlicesType(), ResourceKey::Id(SLICES_ID), 0, PACKAGE_CODE_PAGE,
                                 std::vector<std::uint8_t>(marker.begin(), marker.end()), std::nullopt});
}

bool CarriesSlices(const std::vector<ResourceItem>& items) {
  return std::any_of(items.begin(), items.end(), [](const ResourceItem& item) { return item.type == SlicesType(); });
}

bool DecodesZstd(const std::vector<ResourceItem>& items) {
  return std::any_of(items.begin(), items.end(), [](const ResourceItem& item) { return item.type == ZstdType(); });
}
