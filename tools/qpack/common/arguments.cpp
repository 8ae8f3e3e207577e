/*
 * Splits a subcommand's words into valued options, flags and operands by its rules, reads bounded
 * counts with binary suffixes, and turns --codepage into a CodePage.
 */
#include "arguments.h"

#include <cctype>

#include "code_page.h"

std::string ParseArguments(const std::vector<std::string>& args, const ArgumentRules& rules, Arguments& out) {
  out = Arguments{};
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and every word after "--" are operands. Operands and options may be mixed in any
    // order.
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      out.operands.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (rules.withValue.count(a)) {
      if (i + 1 == args.size()) return a + " needs a value";
      // A repeated option overwrites `values`, but every occurrence is kept in `given`.
      out.values[a] = args[++i];
      out.given.emplace_back(a, args[i]);
    } else if (rules.withoutValue.count(a)) {
      out.flags.insert(a);
    } else {
      return "unknown option " + a;
    }
  }
  return {};
}

bool ParseCount(const std::string& text, unsigned long long low, unsigned long long high, unsigned long long& value) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  unsigned long long number = 0;
  std::size_t i = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Refuses before number * 10 + digit could wrap past 64 bits.
    if (number > (~0ULL - 9) / 10) return false;
    number = number * 10 + static_cast<unsigned>(text[i] - '0');
  }
  const std::string suffix = text.substr(i);
  int shift = 0;
  if (suffix == "K" || suffix == "KiB") shift = 10;
  else if (suffix == "M" || suffix == "MiB") shift = 20;
  else if (suffix == "G" || suffix == "GiB") shift = 30;
  else if (!suffix.empty()) return false;
  // "4M" gives 4 << 20 = 4194304, which is then range-checked. The test refuses shifts that would
  // lose high bits.
  if (shift && number > (~0ULL >> shift)) return false;
  number <<= shift;
  if (number < low || number > high) return false;
  value = number;
  return true;
}

std::string ParseCodePage(const Arguments& arguments, CodePage& codePage) {
  if (!arguments.Has("--codepage")) return {};
  unsigned long long number = 0;
  // The 65535 bound keeps the cast to unsigned exact before Supported is asked.
  if (!ParseCount(arguments.Value("--codepage"), 0, 65535, number) || !CodePage::Supported(static_cast<unsigned>(number)))
    return "--codepage takes a Windows ANSI code page: 874, 932, 936, 949, 950 or 1250 to 1258";
  codePage = CodePage(static_cast<unsigned>(number));
  return {};
}
