#include "elevated_start.h"

#include <initializer_list>

#include "wide_text.h"

namespace {

// The classes' subkeys read, and the values: a ProgID, a verb, a command.
constexpr std::size_t CLASS_TEXT_SIZE = 1024;

// The extension of the path's bare name, from its dot; nullptr when it has none.
const wchar_t* ExtensionOf(const wchar_t* path) {
  const wchar_t* extension = nullptr;
  for (const wchar_t* at = path; *at != L'\0'; ++at) {
    if (*at == L'\\') extension = nullptr;
    if (*at == L'.') extension = at;
  }
  return extension;
}

bool SameExtension(const wchar_t* extension, const wchar_t* upper) {
  return extension != nullptr && SameAsciiText(extension, TextLength(extension), upper);
}

// Joins the pieces into the zero-filled `out` of `size` characters; false when they do not fit.
bool Join(wchar_t* out, std::size_t size, std::initializer_list<const wchar_t*> pieces) {
  TextWriter writer(out, size);
  for (const wchar_t* piece : pieces) writer.Put(piece);
  return writer.Fits();
}

// Whether the command processor takes `text` as it stands: none of the characters it runs,
// redirects, escapes or expands with, and no control character that could end the command.
bool InertForCommandProcessor(const wchar_t* text, const wchar_t* acted) {
  for (const wchar_t* at = text; *at != L'\0'; ++at) {
    if (*at < 32) return false;
    for (const wchar_t* a = acted; *a != L'\0'; ++a) {
      if (*at == *a) return false;
    }
  }
  return true;
}

// The command HKEY_LOCAL_MACHINE\Software\Classes registers for the extension's default verb.
bool MachineCommand(const SystemCalls& system, const wchar_t* extension, wchar_t (&command)[CLASS_TEXT_SIZE]) {
  wchar_t progId[CLASS_TEXT_SIZE] = {};
  wchar_t key[CLASS_TEXT_SIZE];
  if (!system.MachineClassValue(extension, progId, CLASS_TEXT_SIZE) || progId[0] == L'\0') return false;
  wchar_t verb[CLASS_TEXT_SIZE] = {};
  if (!Join(key, CLASS_TEXT_SIZE, {progId, L"\\shell"})) return false;
  if (!system.MachineClassValue(key, verb, CLASS_TEXT_SIZE) || verb[0] == L'\0') Join(verb, CLASS_TEXT_SIZE, {L"open"});
  return Join(key, CLASS_TEXT_SIZE, {progId, L"\\shell\\", verb, L"\\command"}) &&
         system.MachineClassValue(key, command, CLASS_TEXT_SIZE) && command[0] != L'\0';
}

}  // namespace

bool BuildElevatedStart(const SystemCalls& system, const wchar_t* launchPath, const wchar_t* parameters,
                        ElevatedStart& start) {
  const wchar_t* extension = ExtensionOf(launchPath);
  const wchar_t* blank = parameters[0] != L'\0' ? L" " : L"";
  if (SameExtension(extension, L".EXE") || SameExtension(extension, L".COM")) {
    return Join(start.program, PATH_BUFFER_SIZE, {launchPath}) &&
           Join(start.commandLine, COMMAND_LINE_SIZE, {L"\"", launchPath, L"\"", blank, parameters});
  }
  wchar_t systemDirectory[PATH_BUFFER_SIZE] = {};
  const UINT length = system.SystemDirectory(systemDirectory, PATH_BUFFER_SIZE);
  if (length == 0 || length >= PATH_BUFFER_SIZE) return false;
  if (SameExtension(extension, L".BAT") || SameExtension(extension, L".CMD")) {
    return InertForCommandProcessor(parameters, L"&|<>^%") && InertForCommandProcessor(launchPath, L"%") &&
           Join(start.program, PATH_BUFFER_SIZE, {systemDirectory, L"\\cmd.exe"}) &&
           Join(start.commandLine, COMMAND_LINE_SIZE,
                {L"\"", start.program, L"\" /d /e:on /v:off /s /c \"\"", launchPath, L"\"", blank, parameters, L"\""});
  }
  wchar_t windowsDirectory[PATH_BUFFER_SIZE] = {};
  const UINT windowsLength = system.WindowsDirectory(windowsDirectory, PATH_BUFFER_SIZE);
  wchar_t command[CLASS_TEXT_SIZE] = {};
  return extension != nullptr && windowsLength > 2 && windowsLength < PATH_BUFFER_SIZE &&
         MachineCommand(system, extension, command) &&
         BuildRegisteredCommand(command, launchPath, parameters, windowsDirectory, systemDirectory, start.program,
                                start.commandLine, COMMAND_LINE_SIZE);
}
