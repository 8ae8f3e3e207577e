#include "run_program.h"

#ifdef _WIN32
#include <process.h>
#else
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

int RunProgram(const std::vector<std::string>& argv) {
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
  const intptr_t code = _spawnvp(_P_WAIT, pointers[0], pointers.data());
  return code < 0 ? -1 : static_cast<int>(code);
#else
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  const int code = WEXITSTATUS(status);
  return code == 127 ? -1 : code;
#endif
}
