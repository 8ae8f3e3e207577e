#include "run_program.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr std::size_t MAX_INPUT = 4096;  // fits a pipe's buffer: written before the program starts

#ifdef _WIN32

// A command line whose arguments the child's parser splits back as they were (backslashes are
// literal except before a quote).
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

class Handle {
 public:
  Handle() = default;
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE* Out() { return &handle_; }
  HANDLE Get() const { return handle_; }
  void Close() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

int Run(std::string commandLine, const ProgramIo& io) {
  if (io.input.size() > MAX_INPUT) return -1;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle inputRead, inputWrite, output;
  if (!CreatePipe(inputRead.Out(), inputWrite.Out(), &inheritable, 0)) return -1;
  SetHandleInformation(inputWrite.Get(), HANDLE_FLAG_INHERIT, 0);
  DWORD written = 0;
  if (!io.input.empty() && !WriteFile(inputWrite.Get(), io.input.data(), static_cast<DWORD>(io.input.size()), &written, nullptr))
    return -1;
  inputWrite.Close();
  if (!io.output.empty()) {
    *output.Out() = CreateFileA(io.output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output.Get() == INVALID_HANDLE_VALUE) return -1;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inputRead.Get();
  startup.hStdOutput = io.output.empty() ? GetStdHandle(STD_OUTPUT_HANDLE) : output.Get();
  startup.hStdError = io.output.empty() ? GetStdHandle(STD_ERROR_HANDLE) : output.Get();
  PROCESS_INFORMATION process{};
  // A detached process has no console, so it cannot open one to prompt on.
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, io.detached ? DETACHED_PROCESS : 0, nullptr,
                      nullptr, &startup, &process))
    return -1;
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  const BOOL got = GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return got ? static_cast<int>(code) : -1;
}

#else

int Run(const std::vector<std::string>& argv, const ProgramIo& io) {
  if (argv.empty() || io.input.size() > MAX_INPUT) return -1;
  std::vector<char*> pointers;
  for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
  pointers.push_back(nullptr);
  int input[2];
  if (pipe2(input, O_CLOEXEC) != 0) return -1;
  const bool written = io.input.empty() || write(input[1], io.input.data(), io.input.size()) ==
                                               static_cast<ssize_t>(io.input.size());
  close(input[1]);
  const pid_t child = written ? fork() : -1;
  if (child == 0) {
    // A new session has no controlling terminal: nothing in the child can open /dev/tty.
    if (io.detached) setsid();
    dup2(input[0], 0);
    if (!io.output.empty()) {
      const int file = open(io.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (file < 0) _exit(127);
      dup2(file, 1);
      dup2(file, 2);
    }
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  close(input[0]);
  if (child < 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  const int code = WEXITSTATUS(status);
  return code == 127 ? -1 : code;
}

#endif

}  // namespace

int RunProgram(const std::vector<std::string>& argv, const ProgramIo& io) {
  if (argv.empty()) return -1;
#ifdef _WIN32
  std::string commandLine;
  for (const std::string& a : argv) commandLine += (commandLine.empty() ? "" : " ") + Quoted(a);
  return Run(commandLine, io);
#else
  return Run(argv, io);
#endif
}

int RunShellCommand(const std::string& command, const ProgramIo& io) {
#ifdef _WIN32
  // /s: cmd takes everything between the first and the last quote as the command, as it stands.
  return Run("cmd.exe /d /s /c \"" + command + "\"", io);
#else
  return Run({"/bin/sh", "-c", command}, io);
#endif
}
