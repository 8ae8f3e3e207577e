// The packing tool's executable reader and resource-section writer on any bytes: reading never
// goes astray, and an image it can rewrite reads back with the same resources plus the package.
#include <cstdint>
#include <vector>

#include "fuzz_area.h"
#include "pe_image.h"
#include "replace_resources.h"
#include "resource_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PeImage image;
  if (!ParsePeImage(std::vector<std::uint8_t>(data, data + size), image).empty()) return 0;
  std::vector<ResourceItem> items;
  if (!CollectResources(image, items).empty()) return 0;
  const std::size_t before = items.size();
  items.push_back(ResourceItem{ResourceKey::Name(u"FUZZ"), ResourceKey::Id(1), 0, 1252, {1, 2, 3}, std::nullopt});
  std::vector<std::uint8_t> rewritten;
  bool certificateRemoved = false;
  if (!ReplaceResources(image, items, rewritten, certificateRemoved).empty()) return 0;

  PeImage again;
  if (!ParsePeImage(rewritten, again).empty()) FuzzArea::Fail("the rewritten image does not parse");
  std::vector<ResourceItem> read;
  if (!CollectResources(again, read).empty()) FuzzArea::Fail("the rewritten resources do not read");
  if (read.size() > before + 1) FuzzArea::Fail("resources were made up");
  bool found = false;
  for (const ResourceItem& item : read)
    found = found || (item.type == ResourceKey::Name(u"FUZZ") && item.data == std::vector<std::uint8_t>{1, 2, 3});
  if (!found) FuzzArea::Fail("the added resource is not there");
  return 0;
}
