#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "resource_section.h"
#include "version_block.h"

// What a release engineer puts into a launcher of their own: an icon, a splash picture, version
// strings and numbers, an execution level, the language these resources carry, and the behaviours
// beyond the plain run that it opts in or out of (its exit code, what it waits for, where the setup
// program starts, the progress bar).
struct Branding {
  std::string iconFile;                                           // .ico; empty: keep the launcher's
  std::map<int, std::string> splashFiles;                         // .bmp by scale: 100, 150, 200
  std::vector<std::pair<std::string, std::string>> versionStrings;  // key, UTF-8 value, as given
  std::optional<VersionNumber> fileVersion;
  std::optional<VersionNumber> productVersion;
  std::string executionLevel;                                     // empty: no manifest
  std::optional<std::uint16_t> language;
  // The opt-in resources chosen (OPT_IN_RESOURCES), by option: true to add, false to take out.
  std::map<std::string, bool> optIns;
  // --messages: "builtin" (the ten languages), "none" (take them out), or a messages file's path.
  std::string messages;
  // The name of the file the branded launcher is written to (UTF-8): InternalName and
  // OriginalFilename take it when a launcher is branded and they are not given.
  std::string fileName;

  // Whether it gives the launcher a face of its own (the opt-in resources alone do not).
  bool Identity() const {
    return !iconFile.empty() || !splashFiles.empty() || !versionStrings.empty() || fileVersion || productVersion ||
           !executionLevel.empty() || language;
  }

  bool Any() const { return Identity() || !optIns.empty() || !messages.empty(); }

  // Whether it writes the version block's strings or numbers: the launcher's own strings that it does
  // not give then go, so that the launcher names no other maker beside the release's.
  bool EditsVersion() const { return !versionStrings.empty() || fileVersion || productVersion; }
};

// The options of create and brand that brand a launcher, all with a value.
extern const std::set<std::string> BRANDING_OPTIONS;

// Reads the branding options from `arguments`. Returns an empty string, or the fault naming the
// value: a key that is not one of the version block's twelve, a malformed version number, an
// unknown execution level or language.
std::string ParseBranding(const Arguments& arguments, Branding& branding);

// The version strings that the launchers of this build carry, by key, the empty ones left out: the
// launcher's own, which name its maker.
std::vector<std::pair<std::string, std::string>> LauncherOwnStrings();

// Applies `branding` to a launcher's resources: the icon group 101 and its images from the icon
// file, bitmap 106 from the splash file, the version block's strings and numbers (when it edits the
// version, every string not given that still holds the launcher's own value is cleared, and its key
// added to `cleared`; InternalName and OriginalFilename take the file's name instead), a manifest
// (24, id 1), the opt-in resources present or absent, and the failure texts ("MESSAGES" 111) of the
// messages file, built in, or none. Resources it changes get
// `branding.language`, when given, else keep the launcher's.
// Returns an empty string, or the fault naming the file; `items` are then unchanged.
std::string ApplyBranding(const Branding& branding, std::vector<ResourceItem>& items, std::vector<std::string>& cleared);

// The note told when `cleared` keys were: which, and why; empty when none were.
std::string ClearedStringsNote(const std::vector<std::string>& cleared);

// The launcher's branding as `info` shows it: version strings (noting those that are the file's own
// name, `fileName`, and those that are still the launcher's own), icon sizes, splash size, manifest,
// and a line for each opt-in resource, carried or not.
std::vector<std::string> DescribeBranding(const std::vector<ResourceItem>& items, const std::string& fileName);
