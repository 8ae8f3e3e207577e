/*
 * Shows the message box for a failed run. TellFailure picks the text with TextFor, reads the texts
 * carried in the launcher's own "MESSAGES" resource in the user's interface language, and fills
 * the drive and the missing space into both the title and the chosen text. The drive and space are
 * written for every text, whether it uses them or not.
 */
#include "failure_message.h"

#include "failure_texts.h"
#include "resource.h"

namespace {

constexpr std::size_t TITLE_SIZE = 256;
constexpr std::size_t TEXT_SIZE = 4096;
constexpr int MEBIBYTE_SHIFT = 20;

// A shortage of space wins over any exit code; FAILURE_TEXT_COUNT stands for no text, and
// TellFailure then shows nothing.
FailureText TextFor(const RunFailure& failure) {
  if (failure.spaceNeeded != 0) return TEXT_SPACE;
  switch (failure.exitCode) {
    case EXIT_BUNDLE_MAGIC:
      return TEXT_DAMAGED;
    case EXIT_NO_TEMP_PATH:
    case EXIT_NO_TEMP_NAME:
    case EXIT_PACKAGE_WRITE:
    case EXIT_BUNDLE_OPEN:
    case EXIT_ENTRY_CREATE:
      return TEXT_TEMP;
    case EXIT_LAUNCH_FAILED:
      return TEXT_LAUNCH;
    default:
      return FAILURE_TEXT_COUNT;
  }
}

// "1234 MB": the bytes in mebibytes, rounded up, as Explorer counts them.
void WriteMegabytes(ULONGLONG bytes, char16_t (&out)[32]) {
  // Rounds up: 1,048,577 bytes is one whole mebibyte and one byte over, so 2 MB; exactly 1,048,576
  // gives 1 MB.
  ULONGLONG megabytes = (bytes >> MEBIBYTE_SHIFT) + ((bytes & ((1u << MEBIBYTE_SHIFT) - 1)) != 0 ? 1 : 0);
  char16_t digits[24];
  int count = 0;
  // A do-while, so that zero still writes "0"; the digits come out lowest first and are reversed
  // below.
  do {
    digits[count++] = static_cast<char16_t>(u'0' + megabytes % 10);
    megabytes /= 10;
  } while (megabytes != 0);
  int at = 0;
  while (count > 0) out[at++] = digits[--count];
  for (const char16_t unit : u" MB") out[at++] = unit;  // the zero too
}

// The volume's root as a person names the drive: "C:" for "C:\", a share's root as it stands.
void WriteDrive(const char* root, char16_t (&out)[PATH_BUFFER_SIZE]) {
  const int length = MultiByteToWideChar(CP_ACP, 0, root, -1, reinterpret_cast<LPWSTR>(out), PATH_BUFFER_SIZE);
  if (length <= 0) out[0] = 0;
  // The count includes the terminating zero, so "C:\" gives 4, and cutting at the backslash leaves
  // "C:".
  if (length == 4 && out[1] == u':' && out[2] == u'\\') out[2] = 0;
}

}  // namespace

void TellFailure(const RunFailure& failure) {
  const FailureText which = TextFor(failure);
  if (which == FAILURE_TEXT_COUNT) return;
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_MESSAGES), "MESSAGES");
  HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
  const auto* bytes = loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
  FailureTexts texts;
  if (bytes == nullptr || !FindFailureTexts(bytes, SizeofResource(nullptr, resource), GetUserDefaultUILanguage(), texts))
    return;
  char16_t drive[PATH_BUFFER_SIZE];
  WriteDrive(failure.volumeRoot, drive);
  char16_t needed[32];
  WriteMegabytes(failure.spaceNeeded, needed);
  char16_t title[TITLE_SIZE];
  char16_t text[TEXT_SIZE];
  ComposeFailureText(texts, TEXT_TITLE, drive, needed, title, TITLE_SIZE);
  ComposeFailureText(texts, which, drive, needed, text, TEXT_SIZE);
  MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(text), reinterpret_cast<LPCWSTR>(title),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
