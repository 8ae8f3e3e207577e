#include "registered_command.h"

#include <cstring>

namespace {

// Appends to a zero-filled buffer of fixed size; remembers whether anything did not fit.
class Writer {
 public:
  Writer(char* buffer, std::size_t size) : buffer_(buffer), size_(size) { std::memset(buffer_, 0, size_); }
  void Put(const char* text, std::size_t length) {
    if (length >= size_ - at_) {
      fits_ = false;
      return;
    }
    std::memcpy(buffer_ + at_, text, length);
    at_ += length;
  }
  void Put(const char* text) { Put(text, std::strlen(text)); }
  bool Fits() const { return fits_; }

 private:
  char* buffer_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool fits_ = true;
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(const char* name, std::size_t length, const char* upper) {
  if (std::strlen(upper) != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (Upper(name[i]) != upper[i]) return false;
  }
  return true;
}

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '(' ||
         c == ')' || c == '-';
}

// Expands the environment variables of the system's own directories, the only ones the command may
// name; false for any other.
bool ExpandVariables(const char* registered, const char* windowsDirectory, Writer& out) {
  for (const char* at = registered; *at != '\0';) {
    const char* end = at + 1;
    while (*at == '%' && IsNameCharacter(*end)) ++end;
    // A placeholder (%1, %*, %L...) is one character long or ends without a closing percent sign.
    if (*at != '%' || *end != '%' || end - at < 3) {
      out.Put(at, 1);
      ++at;
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(end - at - 1);
    if (SameName(at + 1, length, "SYSTEMROOT") || SameName(at + 1, length, "WINDIR")) {
      out.Put(windowsDirectory);
    } else if (SameName(at + 1, length, "SYSTEMDRIVE")) {
      out.Put(windowsDirectory, 2);
    } else {
      return false;
    }
    at = end + 1;
  }
  return out.Fits();
}

// Replaces the shell's placeholders; tells whether one named the file.
bool ExpandPlaceholders(const char* expanded, const char* file, const char* parameters, Writer& out) {
  bool namedFile = false;
  for (const char* at = expanded; *at != '\0'; ++at) {
    if (*at != '%' || at[1] == '\0') {
      out.Put(at, 1);
      continue;
    }
    const char which = Upper(*++at);
    if (which == '1' || which == '0' || which == 'L' || which == 'V') {
      out.Put(file);
      namedFile = true;
    } else if (which == '*' || which == '~') {
      out.Put(parameters);
    } else if (which == '%') {
      out.Put("%", 1);
    } else if (which < '2' || which > '9') {
      out.Put(at - 1, 2);
    }
  }
  return namedFile;
}

// The command's first word, its program, made a full path.
bool ProgramOf(const char* command, const char* systemDirectory, char (&program)[PATH_BUFFER_SIZE]) {
  const char* start = command;
  while (*start == ' ' || *start == '\t') ++start;
  const char* end = start;
  if (*start == '"') {
    end = std::strchr(++start, '"');
    if (end == nullptr) return false;
  } else {
    while (*end != '\0' && *end != ' ' && *end != '\t') ++end;
  }
  const auto length = static_cast<std::size_t>(end - start);
  if (length == 0) return false;
  const bool full = (length > 2 && start[1] == ':' && start[2] == '\\') || (start[0] == '\\' && start[1] == '\\');
  Writer out(program, PATH_BUFFER_SIZE);
  if (!full) {
    // A bare name only: a relative path could lead anywhere from the current directory.
    for (const char* c = start; c != end; ++c) {
      if (*c == '\\' || *c == '/' || *c == ':') return false;
    }
    out.Put(systemDirectory);
    out.Put("\\", 1);
  }
  out.Put(start, length);
  return out.Fits();
}

}  // namespace

bool BuildRegisteredCommand(const char* registered, const char* file, const char* parameters,
                            const char* windowsDirectory, const char* systemDirectory,
                            char (&program)[PATH_BUFFER_SIZE], char* command, std::size_t commandSize) {
  if (registered[0] == '\0') return false;
  char expanded[COMMAND_LINE_SIZE];
  Writer variables(expanded, sizeof expanded);
  if (!ExpandVariables(registered, windowsDirectory, variables)) return false;
  Writer out(command, commandSize);
  if (!ExpandPlaceholders(expanded, file, parameters, out)) {
    out.Put(" \"", 2);
    out.Put(file);
    out.Put("\"", 1);
  }
  return out.Fits() && ProgramOf(command, systemDirectory, program);
}
