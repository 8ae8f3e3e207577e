#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace testing_support {

struct SpawnRequest {
  std::string application;   // full path of the program to start
  std::string commandLine;   // the exact process command line it gets, in the ANSI code page
  std::filesystem::path tempDirectory;  // TMP and TEMP of the child, in any script
  std::string currentDirectory;
  std::map<std::string, std::string> environment;  // set on top of ours
  // Answers, as a person would with OK, every dialog box the child shows while it runs (the shell
  // reports a launch that fails in one).
  bool dismissDialogs = false;
  // Called about every 20 ms while the child runs, with its process id.
  std::function<void(unsigned long processId)> whileRunning;
  // Whether the child runs with this process's own token, which Wine makes elevated, rather than
  // with the limited token linked to it, as a program a user starts normally.
  bool elevated = false;
  // When not empty, the exact process command line in UTF-16, in place of `commandLine`, so that
  // no character goes through the code page.
  std::wstring wideCommandLine = {};
};

// What a dialog box said: its title, and a message box's text.
struct DialogText {
  std::wstring title;
  std::wstring text;
};

struct SpawnResult {
  unsigned long exitCode = 0;
  double seconds = 0;  // from the start to the end of the wait
  int dialogsAnswered = 0;  // with dismissDialogs: the child's dialog boxes answered
  std::vector<DialogText> dialogs;  // and what each said, in the order they were answered
};

// A program started with the request's literal command line, not yet waited
// for; the destructor waits if Wait was not called.
class StartedProcess {
 public:
  explicit StartedProcess(const SpawnRequest& request);
  ~StartedProcess();
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;

  SpawnResult Wait();

 private:
  SpawnRequest request_;
  void* process_ = nullptr;
  void* thread_ = nullptr;
  unsigned long processId_ = 0;
  std::chrono::steady_clock::time_point start_;
};

// Starts the program with the request's literal command line, and waits for it.
SpawnResult Spawn(const SpawnRequest& request);

// The exit code of a process ended by Kill.
constexpr unsigned long KILLED_EXIT_CODE = 99;
// Ends the process at once, as the task manager does, with KILLED_EXIT_CODE; whether it did.
bool Kill(unsigned long processId);

// Copies `launcher` to `target` and replaces its "PACKAGE" 105 resource by `package`.
void MakeLauncherVariant(const std::string& launcher, const std::string& target, const Bytes& package);

// `text` in UTF-8, and back.
std::string Utf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

// The probe's record: each key with its values in order.
using ProbeRecord = std::map<std::string, std::vector<std::string>>;
ProbeRecord ReadProbeRecord(const std::string& path);

}  // namespace testing_support
