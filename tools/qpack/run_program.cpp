#include "run_program.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifdef _WIN32
namespace {

// The C runtime joins spawn arguments with blanks: quote each so the child's parser splits them
// back as they were (backslashes are literal except before a quote).
std::string Quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

}  // namespace
#endif

int RunProgram(const std::vector<std::string>& argv, const std::string& output) {
  if (argv.empty()) return -1;
#ifdef _WIN32
  std::vector<std::string> quoted;
  for (const std::string& a : argv) quoted.push_back(Quoted(a));
#else
  const std::vector<std::string>& quoted = argv;
#endif
  std::vector<char*> pointers;
  for (const std::string& a : quoted) pointers.push_back(const_cast<char*>(a.c_str()));
  pointers.push_back(nullptr);
#ifdef _WIN32
  // The child inherits our standard streams: they point at `output` while it runs.
  int saved[2] = {-1, -1};
  if (!output.empty()) {
    const int file = _open(output.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (file >= 0) {
      std::fflush(stdout);
      std::fflush(stderr);
      saved[0] = _dup(1);
      saved[1] = _dup(2);
      _dup2(file, 1);
      _dup2(file, 2);
      _close(file);
    }
  }
  const intptr_t code = _spawnvp(_P_WAIT, pointers[0], pointers.data());
  if (saved[0] >= 0) {
    _dup2(saved[0], 1);
    _dup2(saved[1], 2);
    _close(saved[0]);
    _close(saved[1]);
  }
  return code < 0 ? -1 : static_cast<int>(code);
#else
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (!output.empty()) {
      const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (file >= 0) {
        dup2(file, 1);
        dup2(file, 2);
      }
    }
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  const int code = WEXITSTATUS(status);
  return code == 127 ? -1 : code;
#endif
}
