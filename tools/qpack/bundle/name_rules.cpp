#include "name_rules.h"

#include <locale>

#ifdef _WIN32
#include <windows.h>
#endif

std::u16string FoldCase(const std::filesystem::path& name) {
  std::u16string units = name.u16string();
#ifdef _WIN32
  // The system's own upper case, which its file systems compare names by.
  std::wstring wide(units.begin(), units.end());
  if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  units.assign(wide.begin(), wide.end());
#else
  // Unicode's simple upper case, as the C library of a UTF-8 locale has it.
  static const std::locale unicode("C.UTF-8");
  const auto& upper = std::use_facet<std::ctype<wchar_t>>(unicode);
  for (char16_t& unit : units) {
    if (unit < 0xD800 || unit > 0xDFFF) unit = static_cast<char16_t>(upper.toupper(static_cast<wchar_t>(unit)));
  }
#endif
  return units;
}

bool EndsInDotOrBlank(std::string_view name) { return !name.empty() && (name.back() == '.' || name.back() == ' '); }

bool NamesInstallerPackage(std::string_view name) {
  constexpr std::string_view EXTENSION = ".msi";
  if (name.size() < EXTENSION.size()) return false;
  const std::string_view end = name.substr(name.size() - EXTENSION.size());
  for (std::size_t at = 0; at < EXTENSION.size(); ++at) {
    const char c = end[at];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != EXTENSION[at]) return false;
  }
  return true;
}
