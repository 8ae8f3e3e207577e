#include "registered_command.h"

#include "wide_text.h"

namespace {

bool IsNameCharacter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_' ||
         c == L'(' || c == L')' || c == L'-';
}

// Expands the environment variables of the system's own directories, the only ones the command may
// name; false for any other.
bool ExpandVariables(const wchar_t* registered, const wchar_t* windowsDirectory, TextWriter& out) {
  for (const wchar_t* at = registered; *at != L'\0';) {
    const wchar_t* end = at + 1;
    while (*at == L'%' && IsNameCharacter(*end)) ++end;
    // A placeholder (%1, %*, %L...) is one character long or ends without a closing percent sign.
    if (*at != L'%' || *end != L'%' || end - at < 3) {
      out.Put(at, 1);
      ++at;
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(end - at - 1);
    if (SameAsciiText(at + 1, length, L"SYSTEMROOT") || SameAsciiText(at + 1, length, L"WINDIR")) {
      out.Put(windowsDirectory);
    } else if (SameAsciiText(at + 1, length, L"SYSTEMDRIVE")) {
      out.Put(windowsDirectory, 2);
    } else {
      return false;
    }
    at = end + 1;
  }
  return out.Fits();
}

// Replaces the shell's placeholders; tells whether one named the file.
bool ExpandPlaceholders(const wchar_t* expanded, const wchar_t* file, const wchar_t* parameters, TextWriter& out) {
  bool namedFile = false;
  for (const wchar_t* at = expanded; *at != L'\0'; ++at) {
    if (*at != L'%' || at[1] == L'\0') {
      out.Put(at, 1);
      continue;
    }
    const wchar_t which = AsciiUpper(*++at);
    if (which == L'1' || which == L'0' || which == L'L' || which == L'V') {
      out.Put(file);
      namedFile = true;
    } else if (which == L'*' || which == L'~') {
      out.Put(parameters);
    } else if (which == L'%') {
      out.Put(L"%", 1);
    } else if (which < L'2' || which > L'9') {
      out.Put(at - 1, 2);
    }
  }
  return namedFile;
}

// The command's first word, its program, made a full path.
bool ProgramOf(const wchar_t* command, const wchar_t* systemDirectory, wchar_t (&program)[PATH_BUFFER_SIZE]) {
  const wchar_t* start = command;
  while (*start == L' ' || *start == L'\t') ++start;
  const wchar_t* end = start;
  if (*start == L'"') {
    end = ++start;
    while (*end != L'\0' && *end != L'"') ++end;
    if (*end == L'\0') return false;
  } else {
    while (*end != L'\0' && *end != L' ' && *end != L'\t') ++end;
  }
  const auto length = static_cast<std::size_t>(end - start);
  if (length == 0) return false;
  const bool full = (length > 2 && start[1] == L':' && start[2] == L'\\') || (start[0] == L'\\' && start[1] == L'\\');
  TextWriter out(program, PATH_BUFFER_SIZE);
  if (!full) {
    // A bare name only: a relative path could lead anywhere from the current directory.
    for (const wchar_t* c = start; c != end; ++c) {
      if (*c == L'\\' || *c == L'/' || *c == L':') return false;
    }
    out.Put(systemDirectory);
    out.Put(L"\\", 1);
  }
  out.Put(start, length);
  return out.Fits();
}

}  // namespace

bool BuildRegisteredCommand(const wchar_t* registered, const wchar_t* file, const wchar_t* parameters,
                            const wchar_t* windowsDirectory, const wchar_t* systemDirectory,
                            wchar_t (&program)[PATH_BUFFER_SIZE], wchar_t* command, std::size_t commandSize) {
  if (registered[0] == L'\0') return false;
  wchar_t expanded[COMMAND_LINE_SIZE];
  TextWriter variables(expanded, COMMAND_LINE_SIZE);
  if (!ExpandVariables(registered, windowsDirectory, variables)) return false;
  TextWriter out(command, commandSize);
  if (!ExpandPlaceholders(expanded, file, parameters, out)) {
    out.Put(L" \"", 2);
    out.Put(file);
    out.Put(L"\"", 1);
  }
  return out.Fits() && ProgramOf(command, systemDirectory, program);
}
