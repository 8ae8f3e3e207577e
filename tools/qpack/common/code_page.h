#pragma once

#include <filesystem>
#include <string>

#include "entry_name.h"

// The ANSI code page in which a launcher's entry names are stored: the launcher makes its files with
// the narrow-character calls, which read names in the code page of the machine that runs it. qpack
// turns file names into those bytes, and back, the same way on every system: from UTF-8 names on
// Linux, from the names' own characters on Windows.
class CodePage : public NameCodePage {
 public:
  static constexpr unsigned DEFAULT = 1252;

  // Windows' ANSI code pages: 874, 932, 936, 949, 950 and 1250 to 1258.
  static bool Supported(unsigned number);

  explicit CodePage(unsigned number = DEFAULT) : number_(number) {}
  unsigned Number() const { return number_; }

  // The bytes that store the last part of `file`; false when the code page cannot spell every
  // character of it exactly.
  bool Encode(const std::filesystem::path& file, std::string& bytes) const;

  // The file name stored as `bytes`, as a name for this system; false when the bytes are not
  // characters of the code page.
  bool Decode(const std::string& bytes, std::filesystem::path& name) const;

  // The name stored as `bytes` as UTF-8 text for a person; a byte the code page does not define
  // shows as \xNN.
  std::string Text(const std::string& bytes) const;

  // Characters of stored names, for the name rules the launcher applies (IsSafeEntryName).
  std::size_t CharacterLength(const char* bytes, std::size_t left) const override;
  char32_t Character(const char* bytes, std::size_t length) const override;

 private:
  unsigned number_;
};

// `text` with its control characters shown as \xNN, for a terminal that would act on them.
std::string EscapeControls(const std::string& text);
