#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "resource_section.h"
#include "version_block.h"

// What a release engineer puts into a launcher of their own: an icon, a splash picture, version
// strings and numbers, an execution level, the language these resources carry, and which exit code
// the launcher ends with.
struct Branding {
  std::string iconFile;                                           // .ico; empty: keep the launcher's
  std::string splashFile;                                         // .bmp
  std::vector<std::pair<std::string, std::string>> versionStrings;  // key, UTF-8 value, as given
  std::optional<VersionNumber> fileVersion;
  std::optional<VersionNumber> productVersion;
  std::string executionLevel;                                     // empty: no manifest
  std::optional<std::uint16_t> language;
  std::optional<bool> setupExitCode;  // --exit-code: true "setup", false "launcher"
  std::optional<bool> waitForTree;    // --wait: true "tree", false "setup"
  std::optional<bool> startInOwnFolder;  // --working-directory: true "extraction", false "launcher"
  // The name of the file the branded launcher is written to (UTF-8): InternalName and
  // OriginalFilename take it when a launcher is branded and they are not given.
  std::string fileName;

  // Whether it gives the launcher a face of its own (the exit code, the wait and the working
  // directory alone do not).
  bool Identity() const {
    return !iconFile.empty() || !splashFile.empty() || !versionStrings.empty() || fileVersion || productVersion ||
           !executionLevel.empty() || language;
  }

  bool Any() const { return Identity() || setupExitCode || waitForTree || startInOwnFolder; }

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
// (24, id 1), and "EXITCODE" 107, "WAIT" 108 and "WORKDIR" 109 present or absent. Resources it changes get `branding.language`, when given, else keep the launcher's.
// Returns an empty string, or the fault naming the file; `items` are then unchanged.
std::string ApplyBranding(const Branding& branding, std::vector<ResourceItem>& items, std::vector<std::string>& cleared);

// The note told when `cleared` keys were: which, and why; empty when none were.
std::string ClearedStringsNote(const std::vector<std::string>& cleared);

// The launcher's branding as `info` shows it: version strings (noting those that are the file's own
// name, `fileName`, and those that are still the launcher's own), icon sizes, splash size, manifest, exit code, what the launcher waits for and
// where it starts the setup program.
std::vector<std::string> DescribeBranding(const std::vector<ResourceItem>& items, const std::string& fileName);
