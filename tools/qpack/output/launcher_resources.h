#pragma once

#include <cstdint>

#include "resource_tree.h"

// The resources of a launcher that qpack reads and brands, by their standard types and ids.
constexpr std::uint16_t TYPE_BITMAP = 2;
constexpr std::uint16_t TYPE_ICON = 3;
constexpr std::uint16_t TYPE_GROUP_ICON = 14;
constexpr std::uint16_t TYPE_VERSION = 16;
constexpr std::uint16_t TYPE_MANIFEST = 24;
constexpr std::uint16_t SPLASH_ID = 106;      // the splash picture
// The splash pictures for screens scaled to 150 % and 200 %, which only launchers made with them carry:
// their ids are their scales.
constexpr std::uint16_t SPLASH_SCALES[] = {150, 200};
constexpr std::uint16_t ICON_GROUP_ID = 101;  // the launcher's icon

// Whether a resource of `type` and `name` is of the numbered type `wanted`, and, when `id` is not
// negative, carries that number as its name.
inline bool IsResource(const ResourceKey& type, const ResourceKey& name, std::uint16_t wanted, int id = -1) {
  return !type.named && type.id == wanted && (id < 0 || (!name.named && name.id == id));
}
