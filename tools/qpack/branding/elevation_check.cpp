/*
 * Reads the execution level a setup program will run at and compares it with what the launcher's
 * own manifest asks for. ProgramExecutionLevel and Is32BitProgram inspect a program's PE headers
 * and resources, either whole or as a slice of a bundle file through PartAccess.
 * LaunchEntryElevation turns the manifest level, the entry's name and its bitness into the level
 * Windows would apply. ElevationExposure compares that level with the launcher's level from
 * LauncherExecutionLevel and returns a warning only when the program asks for more.
 */
#include "elevation_check.h"

#include "manifest.h"
#include "name_rules.h"
#include "pe_image.h"
#include "resource_tree.h"

namespace {

constexpr std::uint16_t TYPE_MANIFEST = 24;

// Lower-case ASCII letters of `text`.
std::string Lower(std::string text) {
  // Only ASCII A to Z are folded; other bytes, including UTF-8 sequences, pass through unchanged.
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// How much a level asks for: none or asInvoker, the highest available, administrator.
int Rank(const std::string& level) {
  // Any other string, the empty one included, ranks 0, the same as asInvoker.
  if (level == "requireAdministrator") return 2;
  if (level == "highestAvailable") return 1;
  return 0;
}

}  // namespace

std::string ProgramExecutionLevel(const RandomAccess& program) {
  PeImage image;
  std::vector<ResourceLeaf> leaves;
  // A file whose headers or resource tree cannot be read counts as having no manifest.
  if (!ParsePeHeaders(program, image).empty() || !ReadResourceLeaves(image, program, leaves).empty()) return {};
  for (const ResourceLeaf& leaf : leaves) {
    // Only the first manifest (type 24) leaf found is read, whatever its name or language.
    if (leaf.type.named || leaf.type.id != TYPE_MANIFEST) continue;
    std::vector<std::uint8_t> manifest(leaf.size);
    if (!program.Read(leaf.dataOffset, manifest.data(), manifest.size())) return {};
    return RequestedExecutionLevel(manifest);
  }
  return {};
}

std::string ProgramExecutionLevel(const RandomAccess& file, std::uint64_t offset, std::uint64_t size) {
  return ProgramExecutionLevel(PartAccess(file, offset, size));
}

EntryElevation LaunchEntryElevation(const std::string& name, const std::string& manifestLevel, bool is32Bit) {
  // A level from the manifest wins over both guesses below.
  if (!manifestLevel.empty()) return {manifestLevel, "its manifest"};
  // The package test runs before the bitness test because a package is not a PE program and would
  // never pass as 32-bit.
  if (NamesInstallerPackage(name)) {
    return {"requireAdministrator", "a Windows Installer package, elevated by the installer service"};
  }
  // Installer detection only applies to 32-bit programs; a 64-bit one without a manifest level
  // gets nothing.
  if (!is32Bit) return {};
  const std::string lower = Lower(name);
  // Example: a 32-bit "MySetup.EXE" lowers to "mysetup.exe", which holds "setup", so it gets
  // requireAdministrator; the first keyword that matches names the reason.
  for (const char* keyword : {"install", "setup", "update", "patch"}) {
    if (lower.find(keyword) != std::string::npos) {
      return {"requireAdministrator", std::string("Windows' installer detection: a 32-bit program without a requested "
                                                  "execution level whose name holds \"") + keyword + "\""};
    }
  }
  return {};
}

bool Is32BitProgram(const RandomAccess& program) {
  PeImage image;
  // A file that fails header parsing is reported as not 32-bit.
  return ParsePeHeaders(program, image).empty() && !image.pe32Plus;
}

bool Is32BitProgram(const RandomAccess& file, std::uint64_t offset, std::uint64_t size) {
  return Is32BitProgram(PartAccess(file, offset, size));
}

std::string LauncherExecutionLevel(const std::vector<ResourceItem>& items) {
  for (const ResourceItem& item : items) {
    // The first unnamed type-24 item is taken, whatever its id or language.
    if (!item.type.named && item.type.id == TYPE_MANIFEST) return RequestedExecutionLevel(item.data);
  }
  return {};
}

std::string ElevationExposure(const std::string& entry, const EntryElevation& program, const std::string& launcherLevel) {
  const std::string& programLevel = program.level;
  // Example: a program at requireAdministrator (2) and a launcher at highestAvailable (1) give 2 >
  // 1, so the text below is returned; an empty program level ranks 0 and never warns.
  if (Rank(programLevel) <= Rank(launcherLevel)) return {};
  return "the setup program " + entry + " asks for " + programLevel + " (" + program.reason + ") and the launcher for " +
         (launcherLevel.empty() ? std::string("nothing (no manifest)") : launcherLevel) +
         ": started unelevated, the launcher unpacks it into the user's temporary directory, where the user's other "
         "programs can change it, or put a DLL beside it, before it elevates; --execution-level " + programLevel +
         " makes the launcher elevate first and unpack into the system's protected folder";
}
