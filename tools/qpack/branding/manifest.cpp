/*
 * Writes a minimal application manifest that requests one execution level and reads that level
 * back out of manifest bytes. Both directions use the same attribute text, so
 * ExecutionLevelManifest's output always yields its level again through RequestedExecutionLevel;
 * IsExecutionLevel checks the three accepted names separately.
 */
#include "manifest.h"

#include <cstdint>

namespace {

// Matched literally, so a manifest spelling the attribute otherwise, with other spacing, single
// quotes or other attributes before level, reads as empty.
constexpr const char* LEVEL_ATTRIBUTE = "requestedExecutionLevel level=\"";

}  // namespace

bool IsExecutionLevel(const std::string& level) {
  return level == "asInvoker" || level == "highestAvailable" || level == "requireAdministrator";
}

std::vector<std::uint8_t> ExecutionLevelManifest(const std::string& level) {
  // The level is put in as given; callers check it with IsExecutionLevel first.
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
      "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n"
      "    <security>\r\n"
      "      <requestedPrivileges>\r\n"
      "        <" + std::string(LEVEL_ATTRIBUTE) + level + "\" uiAccess=\"false\"/>\r\n"
      "      </requestedPrivileges>\r\n"
      "    </security>\r\n"
      "  </trustInfo>\r\n"
      "</assembly>\r\n";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string RequestedExecutionLevel(const std::vector<std::uint8_t>& manifest) {
  const std::string text(manifest.begin(), manifest.end());
  // Only the first occurrence is used.
  const std::size_t at = text.find(LEVEL_ATTRIBUTE);
  if (at == std::string::npos) return {};
  const std::size_t start = at + std::string(LEVEL_ATTRIBUTE).size();
  const std::size_t end = text.find('"', start);
  // The level runs up to the next double quote; without one, the result is empty.
  return end == std::string::npos ? std::string() : text.substr(start, end - start);
}
