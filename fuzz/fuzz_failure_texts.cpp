// The failure texts on any bytes, both ways they are read: as a release's messages file (qpack) and
// as the resource a launcher carries. A file qpack takes becomes a resource the launcher reads
// whole, in every language it names; a resource is read within its bounds or refused, the same by
// both readers, and every text composed from it fits the buffer it is given.
#include <cstdint>
#include <string>
#include <vector>

#include "failure_texts.h"
#include "failure_texts_file.h"
#include "fuzz_area.h"

namespace {

void ComposeEvery(const FailureTexts& texts, std::size_t capacity) {
  std::vector<char16_t> out(capacity + 1, u'\xFFFF');
  for (int which = 0; which < FAILURE_TEXT_COUNT; ++which) {
    const std::size_t length =
        ComposeFailureText(texts, static_cast<FailureText>(which), u"C:", u"12 MB", out.data(), capacity);
    if (capacity == 0) {
      if (length != 0 || out[0] != u'\xFFFF') FuzzArea::Fail("wrote into no room");
    } else if (length >= capacity || out[length] != 0 || out[capacity] != u'\xFFFF') {
      FuzzArea::Fail("a composed text past its buffer or without its zero");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint16_t wanted = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  const std::size_t capacity = data[2];
  data += 3;
  size -= 3;

  // As a resource.
  const std::vector<std::uint8_t> resource(data, data + size);
  FailureTexts texts;
  const bool found = FindFailureTexts(resource.data(), resource.size(), wanted, texts);
  if (found == FailureTextLanguages(resource).empty()) FuzzArea::Fail("the two readers disagree on a resource");
  if (found) ComposeEvery(texts, capacity);

  // As a messages file.
  std::vector<LanguageTexts> languages;
  if (!ParseFailureTexts(std::string(data, data + size), languages).empty()) return 0;
  const std::vector<std::uint8_t> written = SerializeFailureTexts(languages);
  std::vector<std::uint16_t> named;
  for (const LanguageTexts& language : languages) named.push_back(language.language);
  if (FailureTextLanguages(written) != named) FuzzArea::Fail("a file taken is not read back whole");
  for (const std::uint16_t language : named) {
    if (!FindFailureTexts(written.data(), written.size(), language, texts) || texts.language != language)
      FuzzArea::Fail("a language taken is not found");
    ComposeEvery(texts, capacity);
  }
  return 0;
}
