// Commands as file types register them, made into the command an elevated run starts: from the
// registered text and the system's own directories alone.
#include "registered_command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RegisteredCase {
  std::string what;
  std::string registered;
  std::string parameters;
  bool built;
  std::string program;
  std::string command;
};

void PrintTo(const RegisteredCase& c, std::ostream* out) { *out << c.what; }

class RegisteredCommands : public ::testing::TestWithParam<RegisteredCase> {};

TEST_P(RegisteredCommands, AreBuiltAsTheShellBuildsThem) {
  char program[PATH_BUFFER_SIZE];
  static char command[COMMAND_LINE_SIZE];
  const bool built = BuildRegisteredCommand(GetParam().registered.c_str(), "C:\\T\\vek1.tmp\\setup.msi",
                                            GetParam().parameters.c_str(), "C:\\Windows", "C:\\Windows\\system32", program,
                                            command, sizeof command);
  ASSERT_EQ(built, GetParam().built);
  if (!built) return;
  EXPECT_EQ(std::string(program), GetParam().program);
  EXPECT_EQ(std::string(command), GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegisteredCommands,
    ::testing::Values(
        RegisteredCase{"WindowsInstaller", "\"%SystemRoot%\\System32\\msiexec.exe\" /i \"%1\" %*", "/qn TARGETDIR=x",
                       true, "C:\\Windows\\System32\\msiexec.exe",
                       "\"C:\\Windows\\System32\\msiexec.exe\" /i \"C:\\T\\vek1.tmp\\setup.msi\" /qn TARGETDIR=x"},
        RegisteredCase{"UnquotedFullPath", "C:\\windows\\system32\\msiexec.exe /i \"%1\"", "/qn", true,
                       "C:\\windows\\system32\\msiexec.exe", "C:\\windows\\system32\\msiexec.exe /i \"C:\\T\\vek1.tmp\\setup.msi\""},
        RegisteredCase{"LetterCaseOfVariablesAndPlaceholders", "%windir%\\x.exe \"%l\" %~", "a", true,
                       "C:\\Windows\\x.exe", "C:\\Windows\\x.exe \"C:\\T\\vek1.tmp\\setup.msi\" a"},
        RegisteredCase{"SystemDrive", "%SystemDrive%\\tools\\x.exe %1", "", true, "C:\\tools\\x.exe",
                       "C:\\tools\\x.exe C:\\T\\vek1.tmp\\setup.msi"},
        // No placeholder names the file: its path is appended, quoted, as the shell does.
        RegisteredCase{"NoPlaceholder", "\"C:\\Program Files\\Viewer\\view.exe\" /open", "", true,
                       "C:\\Program Files\\Viewer\\view.exe", "\"C:\\Program Files\\Viewer\\view.exe\" /open \"C:\\T\\vek1.tmp\\setup.msi\""},
        RegisteredCase{"PercentSignsAndUnusedArguments", "C:\\x.exe %% %2 %1", "", true, "C:\\x.exe",
                       "C:\\x.exe %  C:\\T\\vek1.tmp\\setup.msi"},
        // A bare program name is the system directory's, never searched for elsewhere.
        RegisteredCase{"BareName", "msiexec.exe /i \"%1\"", "", true, "C:\\Windows\\system32\\msiexec.exe",
                       "msiexec.exe /i \"C:\\T\\vek1.tmp\\setup.msi\""},
        // The environment is the user's to set: only the system's own directories are expanded.
        RegisteredCase{"AVariableOfTheUsers", "\"%USERPROFILE%\\x.exe\" \"%1\"", "", false, "", ""},
        RegisteredCase{"ARelativePath", "tools\\x.exe \"%1\"", "", false, "", ""},
        RegisteredCase{"AQuoteNeverClosed", "\"C:\\x.exe /i %1", "", false, "", ""},
        RegisteredCase{"Empty", "", "", false, "", ""}),
    [](const auto& info) { return info.param.what; });

}  // namespace
