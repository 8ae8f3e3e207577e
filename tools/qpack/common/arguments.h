#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// A subcommand's command line: options (with or without a value) and the remaining operands.
struct Arguments {
  std::map<std::string, std::string> values;  // options given a value, the last one counting
  std::vector<std::pair<std::string, std::string>> given;  // every option with a value, in order
  std::set<std::string> flags;                // options without a value that were given
  std::vector<std::string> operands;

  bool Has(const std::string& option) const { return flags.count(option) || values.count(option); }
  std::string Value(const std::string& option, const std::string& otherwise = {}) const {
    const auto found = values.find(option);
    return found == values.end() ? otherwise : found->second;
  }
  // Every value of a repeatable option, in order.
  std::vector<std::string> All(const std::string& option) const {
    std::vector<std::string> all;
    for (const auto& [name, value] : given)
      if (name == option) all.push_back(value);
    return all;
  }
};

// What a subcommand accepts: option names with a value, and option names without one.
struct ArgumentRules {
  std::set<std::string> withValue;
  std::set<std::string> withoutValue;
};

// Parses `args` by `rules`; "--" ends the options. Returns an empty string, or the usage fault.
std::string ParseArguments(const std::vector<std::string>& args, const ArgumentRules& rules, Arguments& out);

// A whole number from `text` within [low, high], accepting a K, M or G suffix (binary multiples).
bool ParseCount(const std::string& text, unsigned long long low, unsigned long long high, unsigned long long& value);

class CodePage;

// The --codepage option of a command line, when given, into `codePage`. Returns an empty string, or
// the usage fault.
std::string ParseCodePage(const Arguments& arguments, CodePage& codePage);
