#include "elevated_start.h"

#include <cstring>
#include <initializer_list>

namespace {

// The classes' subkeys read, and the values: a ProgID, a verb, a command.
constexpr std::size_t CLASS_TEXT_SIZE = 1024;

bool SameExtension(const char* extension, const char* lower) {
  if (extension == nullptr || lstrlenA(extension) != lstrlenA(lower)) return false;
  for (int at = 0; lower[at] != '\0'; ++at) {
    const char c = extension[at];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[at]) return false;
  }
  return true;
}

// The extension of the path's bare name, from its dot; nullptr when it has none.
const char* ExtensionOf(const char* path) {
  const char* slash = std::strrchr(path, '\\');
  const char* dot = std::strrchr(slash != nullptr ? slash : path, '.');
  return dot;
}

// Joins the pieces into the zero-filled `out`; false when they do not fit.
bool Join(char* out, std::size_t size, std::initializer_list<const char*> pieces) {
  std::memset(out, 0, size);
  std::size_t at = 0;
  for (const char* piece : pieces) {
    const auto length = static_cast<std::size_t>(lstrlenA(piece));
    if (length >= size - at) return false;
    std::memcpy(out + at, piece, length);
    at += length;
  }
  return true;
}

// The command HKEY_LOCAL_MACHINE\Software\Classes registers for the extension's default verb.
bool MachineCommand(const SystemCalls& system, const char* extension, char (&command)[CLASS_TEXT_SIZE]) {
  char progId[CLASS_TEXT_SIZE] = {};
  char key[CLASS_TEXT_SIZE];
  if (!system.MachineClassValue(extension, progId, sizeof progId) || progId[0] == '\0') return false;
  char verb[CLASS_TEXT_SIZE] = {};
  if (!Join(key, sizeof key, {progId, "\\shell"})) return false;
  if (!system.MachineClassValue(key, verb, sizeof verb) || verb[0] == '\0') lstrcpyA(verb, "open");
  return Join(key, sizeof key, {progId, "\\shell\\", verb, "\\command"}) &&
         system.MachineClassValue(key, command, sizeof command) && command[0] != '\0';
}

}  // namespace

bool BuildElevatedStart(const SystemCalls& system, const char* launchPath, const char* parameters, ElevatedStart& start) {
  const char* extension = ExtensionOf(launchPath);
  const char* blank = parameters[0] != '\0' ? " " : "";
  if (SameExtension(extension, ".exe") || SameExtension(extension, ".com")) {
    return Join(start.program, sizeof start.program, {launchPath}) &&
           Join(start.commandLine, sizeof start.commandLine, {"\"", launchPath, "\"", blank, parameters});
  }
  char systemDirectory[PATH_BUFFER_SIZE] = {};
  const UINT length = system.SystemDirectory(systemDirectory, sizeof systemDirectory);
  if (length == 0 || length >= sizeof systemDirectory) return false;
  if (SameExtension(extension, ".bat") || SameExtension(extension, ".cmd")) {
    return Join(start.program, sizeof start.program, {systemDirectory, "\\cmd.exe"}) &&
           Join(start.commandLine, sizeof start.commandLine,
                {"\"", start.program, "\" /d /s /c \"\"", launchPath, "\"", blank, parameters, "\""});
  }
  char windowsDirectory[PATH_BUFFER_SIZE] = {};
  const UINT windowsLength = system.WindowsDirectoryAnsi(windowsDirectory, sizeof windowsDirectory);
  char command[CLASS_TEXT_SIZE] = {};
  return extension != nullptr && windowsLength > 2 && windowsLength < sizeof windowsDirectory &&
         MachineCommand(system, extension, command) &&
         BuildRegisteredCommand(command, launchPath, parameters, windowsDirectory, systemDirectory, start.program,
                                start.commandLine, sizeof start.commandLine);
}
