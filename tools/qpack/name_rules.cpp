/*
 * Two small name checks. FoldCase passes each byte as unsigned char, as tolower requires. An empty
 * name never ends in a dot or blank.
 */
#include "name_rules.h"

#include <algorithm>
#include <cctype>

std::string FoldCase(std::string_view name) {
  std::string out(name);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool EndsInDotOrBlank(std::string_view name) { return !name.empty() && (name.back() == '.' || name.back() == ' '); }
