/*
 * Turns the branding options into a Branding and applies it to a launcher's resource list.
 * ParseBranding checks and collects the options, stopping at the first bad one. ApplyBranding
 * edits a copy of the items in turn: icon, splash bitmaps, version block, manifest, opt-in markers
 * and failure texts. It stores the copy only when every step succeeded, so a fault leaves the
 * caller's items as they were. DescribeBranding reads a resource list back into lines for display,
 * and ClearedStringsNote explains the version strings BrandVersion emptied.
 */
#include "branding.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "binding.h"
#include "failure_texts_file.h"
#include "file_bytes.h"
#include "icon_file.h"
#include "launcher_own_strings.h"
#include "launcher_resources.h"
#include "manifest.h"
#include "messages.h"
#include "opt_in_resources.h"
#include "splash_bitmap.h"

namespace {

constexpr std::uint16_t FIRST_ICON_ID = 1;
constexpr std::uint16_t MANIFEST_ID = 1;
constexpr std::uint32_t CODE_PAGE = 1252;

// The twelve version-string keys: the only ones --version-info accepts, the ones BrandVersion
// considers clearing, and the ones DescribeBranding lists.
const char* const VERSION_KEYS[] = {"Comments",        "CompanyName",      "FileDescription", "FileVersion",
                                    "InternalName",    "LegalCopyright",   "LegalTrademarks", "OriginalFilename",
                                    "PrivateBuild",    "ProductName",      "ProductVersion",  "SpecialBuild"};

bool Is(const ResourceItem& item, std::uint16_t type, int id = -1) { return IsResource(item.type, item.name, type, id); }

// The first item of that type and id; the pointer goes stale once the vector grows.
ResourceItem* Find(std::vector<ResourceItem>& items, std::uint16_t type, std::uint16_t id) {
  for (ResourceItem& item : items)
    if (Is(item, type, id)) return &item;
  return nullptr;
}

// Puts the marker resource `type` `id`, whose bytes are `marker`, among `items`, language neutral;
// an empty `marker` takes it out, so the launcher's resource set is its own again.
void SetMarker(std::vector<ResourceItem>& items, const ResourceKey& type, std::uint16_t id,
               const std::vector<std::uint8_t>& marker) {
  // Every item of the type goes, whatever its name or language, so a marker is never carried
  // twice.
  items.erase(std::remove_if(items.begin(), items.end(), [&](const ResourceItem& item) { return item.type == type; }),
              items.end());
  if (marker.empty()) return;
  items.push_back(ResourceItem{type, ResourceKey::Id(id), 0, CODE_PAGE, marker, std::nullopt});
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// The failure texts' resource: "MESSAGES" 111, which only launchers made with --messages carry.
const ResourceKey MESSAGES_TYPE = ResourceKey::Name(u"MESSAGES");
constexpr std::uint16_t MESSAGES_ID = 111;

// A failed read gives the path and the system's reason.
std::string ReadInputFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  return ReadFileBytes(path, bytes) ? std::string() : path + ": cannot be read: " + SystemReason();
}

// The "MESSAGES" resource for --messages `choice`: none (empty), the built-in texts, or those of a
// messages file. Returns an empty string, or the fault naming the file and its line.
std::string FailureTextsResource(const std::string& choice, std::vector<std::uint8_t>& resource) {
  resource.clear();
  // An empty resource makes SetMarker take the marker out.
  if (choice == "none") return {};
  std::vector<LanguageTexts> languages;
  if (choice == "builtin") {
    languages = BuiltInFailureTexts();
  } else {
    std::vector<std::uint8_t> bytes;
    if (std::string error = ReadInputFile(choice, bytes); !error.empty()) return error;
    if (std::string error = ParseFailureTexts(std::string(bytes.begin(), bytes.end()), languages); !error.empty())
      return choice + ": " + error;
  }
  resource = SerializeFailureTexts(languages);
  return {};
}

std::string BrandIcon(const std::string& file, std::uint16_t language, std::vector<ResourceItem>& items) {
  std::vector<std::uint8_t> bytes;
  if (std::string error = ReadInputFile(file, bytes); !error.empty()) return error;
  std::vector<IconImage> images;
  if (std::string error = ParseIconFile(bytes, images); !error.empty()) return file + ": " + error;
  // Every icon image and the group ICON_GROUP_ID go before the new ones come, so no image of the
  // old icon lingers beside the new group.
  items.erase(std::remove_if(items.begin(), items.end(),
                             [](const ResourceItem& item) { return Is(item, TYPE_ICON) || Is(item, TYPE_GROUP_ICON, ICON_GROUP_ID); }),
              items.end());
  // Images are numbered from FIRST_ICON_ID, the same first id given to IconGroup: three images
  // become icons 1, 2 and 3.
  for (std::size_t i = 0; i < images.size(); ++i) {
    items.push_back(ResourceItem{ResourceKey::Id(TYPE_ICON), ResourceKey::Id(static_cast<std::uint16_t>(FIRST_ICON_ID + i)),
                                 language, CODE_PAGE, images[i].data, std::nullopt});
  }
  items.push_back(ResourceItem{ResourceKey::Id(TYPE_GROUP_ICON), ResourceKey::Id(ICON_GROUP_ID), language, CODE_PAGE,
                               IconGroup(images, FIRST_ICON_ID), std::nullopt});
  return {};
}

// The splash picture of `scale` from `file`: bitmap 106 for 100 %, bitmap 150 or 200, added beside
// it, for a scaled screen.
std::string BrandSplash(int scale, const std::string& file, std::uint16_t language, std::vector<ResourceItem>& items) {
  std::vector<std::uint8_t> bytes, bitmap;
  if (std::string error = ReadInputFile(file, bytes); !error.empty()) return error;
  if (std::string error = ReadSplashBitmap(bytes, bitmap); !error.empty()) return file + ": " + error;
  // 100 maps to SPLASH_ID; 150 and 200 serve as bitmap ids themselves, so 150=big.bmp becomes
  // bitmap 150.
  const std::uint16_t id = scale == 100 ? SPLASH_ID : static_cast<std::uint16_t>(scale);
  // An existing bitmap of that id keeps its place and gets new data and language; otherwise an
  // empty one is appended and filled.
  ResourceItem* splash = Find(items, TYPE_BITMAP, id);
  if (splash == nullptr) {
    items.push_back(ResourceItem{ResourceKey::Id(TYPE_BITMAP), ResourceKey::Id(id), language, CODE_PAGE, {}, std::nullopt});
    splash = &items.back();
  }
  splash->data = std::move(bitmap);
  splash->language = language;
  return {};
}

// Whether --version-info set `key`, whatever the value, an empty one included.
bool Given(const Branding& branding, const std::string& key) {
  return std::any_of(branding.versionStrings.begin(), branding.versionStrings.end(),
                     [&](const auto& pair) { return pair.first == key; });
}

// The launcher's own value of `key`, or an empty string.
std::string OwnValue(const std::vector<std::pair<std::string, std::string>>& own, const std::string& key) {
  for (const auto& [ownKey, value] : own)
    if (ownKey == key) return value;
  return {};
}

std::string BrandVersion(const Branding& branding, std::vector<ResourceItem>& items, std::vector<std::string>& cleared) {
  ResourceItem* item = nullptr;
  // The last version item in the list is the one edited.
  for (ResourceItem& candidate : items)
    if (Is(candidate, TYPE_VERSION)) item = &candidate;
  VersionBlock block;
  // A launcher without a readable version block cannot be given a version or a name.
  if (item == nullptr || !ParseVersionBlock(item->data, block)) return "the launcher's version block cannot be read";
  // Four parts joined by dots: {1, 2, 0, 7} gives 1.2.0.7.
  auto text = [](const VersionNumber& n) {
    return std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." + std::to_string(n[3]);
  };
  // The fixed numeric version and the matching string are set together so that they agree.
  if (branding.fileVersion) {
    SetFixedVersion(block, false, *branding.fileVersion);
    SetVersionString(block, "FileVersion", text(*branding.fileVersion));
  }
  if (branding.productVersion) {
    SetFixedVersion(block, true, *branding.productVersion);
    SetVersionString(block, "ProductVersion", text(*branding.productVersion));
  }
  // A launcher whose version the release writes names no other maker: its own strings go.
  if (branding.EditsVersion()) {
    const auto own = LauncherOwnStrings();
    for (const char* key : VERSION_KEYS) {
      const std::string name = key;
      const bool numbered = (name == "FileVersion" && branding.fileVersion) || (name == "ProductVersion" && branding.productVersion);
      const bool named = name == "InternalName" || name == "OriginalFilename";
      const std::string value = VersionString(block, key);
      // A string is cleared only when it is not empty, still equals the launcher's own value, and
      // the release sets it in no other way: given with --version-info, written from a version
      // number, or one of the two name keys handled below.
      if (Given(branding, name) || numbered || named || value.empty() || value != OwnValue(own, name)) continue;
      SetVersionString(block, key, "");
      cleared.push_back(name);
    }
  }
  // A branded launcher is known by its own file's name, unless the release names it otherwise.
  for (const char* key : {"InternalName", "OriginalFilename"}) {
    if (!Given(branding, key) && !branding.fileName.empty() && !SetVersionString(block, key, branding.fileName))
      return std::string("the launcher's version block has no ") + key;
  }
  // Strings given with --version-info are written last, after any clearing, so each ends as given.
  for (const auto& [key, value] : branding.versionStrings) {
    if (!SetVersionString(block, key, value)) return "the launcher's version block has no " + key;
  }
  item->data = SerializeVersionBlock(block);
  // Only the version item's language changes here.
  if (branding.language) item->language = *branding.language;
  return {};
}

}  // namespace

const std::set<std::string> BRANDING_OPTIONS = {"--icon",         "--splash",          "--version-info",
                                                "--file-version", "--product-version", "--execution-level",
                                                "--language",     "--exit-code",       "--wait",
                                                "--working-directory", "--progress", "--messages"};

std::string ParseBranding(const Arguments& arguments, Branding& branding) {
  // Reset first so that nothing from an earlier parse survives a fault partway.
  branding = Branding{};
  branding.iconFile = arguments.Value("--icon");
  for (const std::string& value : arguments.All("--splash")) {
    // "150=big.bmp" for a scaled screen; a file name alone is the picture for 100 %.
    const std::size_t equals = value.find('=');
    const std::string scale = equals == std::string::npos ? std::string() : value.substr(0, equals);
    // Only an all-digit prefix counts as a scale: 150=big.bmp is the 150 % picture, while
    // pic=1.bmp, whose prefix is not a number, is a 100 % file named pic=1.bmp.
    const bool scaled = !scale.empty() && scale.find_first_not_of("0123456789") == std::string::npos;
    // A numeric scale other than 100, 150 or 200, such as 120=a.bmp, is refused.
    if (scaled && scale != "100" && scale != "150" && scale != "200")
      return "--splash " + value + ": give a picture for 100, 150 or 200 percent, as 150=FILE";
    const int percent = scaled ? std::stoi(scale) : 100;
    // splashFiles is keyed by percent, so a second picture for the same scale is caught, whether
    // given as 100=FILE or as a bare name.
    if (branding.splashFiles.count(percent)) return "--splash " + value + ": a picture for " + std::to_string(percent) + " % is given twice";
    branding.splashFiles[percent] = scaled ? value.substr(equals + 1) : value;
  }
  for (const std::string& pair : arguments.All("--version-info")) {
    const std::size_t equals = pair.find('=');
    const std::string key = pair.substr(0, equals);
    // A pair without '=' or with an unknown key fails, and the message lists every accepted key.
    if (equals == std::string::npos || std::find(std::begin(VERSION_KEYS), std::end(VERSION_KEYS), key) == std::end(VERSION_KEYS)) {
      std::string keys;
      for (const char* known : VERSION_KEYS) keys += std::string(keys.empty() ? "" : ", ") + known;
      return "--version-info " + pair + ": give KEY=VALUE with one of the keys " + keys;
    }
    branding.versionStrings.emplace_back(key, pair.substr(equals + 1));
  }
  // Both version options share one parse, each writing through a pointer to its own optional
  // field.
  for (const auto& [option, target] : {std::pair{"--file-version", &branding.fileVersion},
                                       std::pair{"--product-version", &branding.productVersion}}) {
    if (!arguments.Has(option)) continue;
    VersionNumber number{};
    if (!ParseVersionNumber(arguments.Value(option), number))
      return std::string(option) + " " + arguments.Value(option) + ": give A.B.C.D (or A, A.B, A.B.C), each 0 to 65535";
    *target = number;
  }
  if (arguments.Has("--execution-level")) {
    branding.executionLevel = arguments.Value("--execution-level");
    if (!IsExecutionLevel(branding.executionLevel))
      return "--execution-level " + branding.executionLevel + ": give asInvoker, highestAvailable or requireAdministrator";
  }
  if (arguments.Has("--language")) {
    const std::string text = arguments.Value("--language");
    char* end = nullptr;
    // Base 0 takes decimal, 0x hexadecimal or leading-zero octal, so 0x0409 and 1033 both give
    // 1033. Trailing characters, zero and values above 0xFFFF are refused.
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || value == 0 || value > 0xFFFF)
      return "--language " + text + ": give a Windows language id, 0x0409 or 1033 for English (United States)";
    branding.language = static_cast<std::uint16_t>(value);
  }
  for (const OptInResource& optIn : OPT_IN_RESOURCES) {
    if (!arguments.Has(optIn.option)) continue;
    const std::string choice = arguments.Value(optIn.option);
    if (choice != optIn.on && choice != optIn.off)
      return std::string(optIn.option) + " " + choice + ": give " + optIn.on + " (" + optIn.onMeaning + ") or " +
             optIn.off + " (" + optIn.offMeaning + ")";
    // Stores true for the on choice and false for off; options not given stay out of the map, and
    // ApplyBranding leaves their markers alone.
    branding.optIns[optIn.option] = choice == optIn.on;
  }
  if (arguments.Has("--messages")) {
    branding.messages = arguments.Value("--messages");
    if (branding.messages.empty())
      return "--messages: give builtin (ten languages), none (take them out) or a messages file";
  }
  return {};
}

std::vector<std::pair<std::string, std::string>> LauncherOwnStrings() {
  std::vector<std::pair<std::string, std::string>> own;
  // Each row of LAUNCHER_OWN_STRINGS is taken as a key followed by its value.
  for (const auto& pair : LAUNCHER_OWN_STRINGS) own.emplace_back(pair[0], pair[1]);
  return own;
}

std::string ClearedStringsNote(const std::vector<std::string>& cleared) {
  if (cleared.empty()) return {};
  std::string keys;
  for (const std::string& key : cleared) keys += (keys.empty() ? "" : ", ") + key;
  // Keys are joined with commas and the verb follows the count: CompanyName alone gives "is", two
  // keys give "are".
  return "the launcher's own " + keys + (cleared.size() == 1 ? " is" : " are") +
         " cleared, so that the launcher names no other maker beside yours; give them with --version-info KEY=VALUE";
}

std::string ApplyBranding(const Branding& branding, std::vector<ResourceItem>& items, std::vector<std::string>& cleared) {
  std::vector<ResourceItem> branded = items;
  const ResourceItem* group = Find(branded, TYPE_GROUP_ICON, ICON_GROUP_ID);
  // The language for new items is that of --language, else that of the launcher's icon group, else
  // 0.
  const std::uint16_t language = branding.language ? *branding.language : group ? group->language : 0;
  if (!branding.iconFile.empty()) {
    if (std::string error = BrandIcon(branding.iconFile, language, branded); !error.empty()) return error;
  } else if (branding.language) {
    // Without a new icon, --language still relabels the existing icon images and group.
    for (ResourceItem& item : branded)
      if (Is(item, TYPE_ICON) || Is(item, TYPE_GROUP_ICON, ICON_GROUP_ID)) item.language = language;
  }
  for (const auto& [scale, file] : branding.splashFiles) {
    // Without --language, a picture takes the language of the launcher's 100 % splash bitmap.
    const std::uint16_t pictureLanguage =
        branding.language ? *branding.language : Find(branded, TYPE_BITMAP, SPLASH_ID)->language;
    if (std::string error = BrandSplash(scale, file, pictureLanguage, branded); !error.empty()) return error;
  }
  // Then every bitmap, the ones just added included, takes the --language value.
  if (branding.language) {
    for (ResourceItem& item : branded)
      if (Is(item, TYPE_BITMAP)) item.language = language;
  }
  if (branding.Identity()) {
    if (std::string error = BrandVersion(branding, branded, cleared); !error.empty()) return error;
  }
  if (!branding.executionLevel.empty()) {
    // Every manifest goes, whatever its id, before one with id MANIFEST_ID is made for the
    // execution level.
    branded.erase(std::remove_if(branded.begin(), branded.end(), [](const ResourceItem& item) { return Is(item, TYPE_MANIFEST); }),
                  branded.end());
    branded.push_back(ResourceItem{ResourceKey::Id(TYPE_MANIFEST), ResourceKey::Id(MANIFEST_ID), language, CODE_PAGE,
                                   ExecutionLevelManifest(branding.executionLevel), std::nullopt});
  }
  for (const OptInResource& optIn : OPT_IN_RESOURCES) {
    const auto chosen = branding.optIns.find(optIn.option);
    // The on choice writes the on text as the marker's bytes; off passes empty bytes, which take
    // the marker out.
    if (chosen != branding.optIns.end()) SetMarker(branded, optIn.Type(), optIn.id, Bytes(chosen->second ? optIn.on : ""));
  }
  if (!branding.messages.empty()) {
    std::vector<std::uint8_t> resource;
    if (std::string error = FailureTextsResource(branding.messages, resource); !error.empty()) return error;
    // With --messages none the resource is empty, so SetMarker takes any failure texts out.
    SetMarker(branded, MESSAGES_TYPE, MESSAGES_ID, resource);
  }
  // Reached only when every step succeeded; any earlier return leaves `items` untouched.
  items = std::move(branded);
  return {};
}

// Gives lines per recognised item in the items' order; a version block lists all twelve keys,
// empty ones included.
std::vector<std::string> DescribeBranding(const std::vector<ResourceItem>& items, const std::string& fileName) {
  std::vector<std::string> lines;
  const auto own = LauncherOwnStrings();
  for (const ResourceItem& item : items) {
    if (Is(item, TYPE_VERSION)) {
      VersionBlock block;
      if (!ParseVersionBlock(item.data, block)) continue;
      for (const char* key : VERSION_KEYS) {
        const std::string value = VersionString(block, key);
        // A name key holding the file's own name is marked as such; any other value equal to the
        // launcher's own is marked as the launcher's.
        const bool ownName = !fileName.empty() && value == fileName &&
                             (std::string(key) == "InternalName" || std::string(key) == "OriginalFilename");
        const bool launchersOwn = !ownName && !value.empty() && value == OwnValue(own, key);
        lines.push_back(std::string("version ") + key + ": " + value + (ownName ? " (the file's own name)" : "") +
                        (launchersOwn ? " (the launcher's own)" : ""));
      }
    } else if (Is(item, TYPE_GROUP_ICON, ICON_GROUP_ID)) {
      std::string sizes;
      for (const std::string& size : IconGroupSizes(item.data)) sizes += (sizes.empty() ? "" : ", ") + size;
      lines.push_back("icon: " + sizes);
    } else if (Is(item, TYPE_BITMAP, SPLASH_ID)) {
      lines.push_back("splash: " + BitmapSize(item.data));
    } else if (Is(item, TYPE_BITMAP)) {
      lines.push_back("splash " + std::to_string(item.name.id) + " %: " + BitmapSize(item.data));
    } else if (Is(item, TYPE_MANIFEST)) {
      lines.push_back("manifest: requestedExecutionLevel " + RequestedExecutionLevel(item.data));
    }
  }
  bool manifest = false;
  // With no manifest among the items a line says so, since the loop above writes none.
  for (const ResourceItem& item : items) manifest = manifest || Is(item, TYPE_MANIFEST);
  if (!manifest) lines.push_back("manifest: none (Windows decides the execution level)");
  for (const OptInResource& optIn : OPT_IN_RESOURCES) {
    // An opt-in counts as carried when any item has its type, whatever its id or bytes.
    const bool carried =
        std::any_of(items.begin(), items.end(), [&](const ResourceItem& item) { return item.type == optIn.Type(); });
    lines.push_back(std::string(optIn.label) + ": " + (carried ? optIn.onInfo : optIn.offInfo));
  }
  const auto messages =
      std::find_if(items.begin(), items.end(), [](const ResourceItem& item) { return item.type == MESSAGES_TYPE; });
  if (messages == items.end()) {
    lines.push_back("messages: none, the exit code alone");
  } else {
    std::string languages;
    // Eight bytes hold the six characters of a value such as 0xFFFF plus the terminator; 1033
    // prints as 0x0409.
    char id[8];
    for (const std::uint16_t language : FailureTextLanguages(messages->data)) {
      std::snprintf(id, sizeof id, "0x%04X", language);
      languages += (languages.empty() ? "" : ", ") + std::string(id);
    }
    lines.push_back("messages: a box telling why a run that showed its splash failed (\"MESSAGES\" 111), in " +
                    (languages.empty() ? std::string("no language that can be read") : languages));
  }
  return lines;
}
