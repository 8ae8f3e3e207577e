// Commands as file types register them, made into the command an elevated run starts: from the
// registered text and the system's own directories alone.
#include "registered_command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RegisteredCase {
  std::string what;
  std::wstring registered;
  std::wstring parameters;
  bool built;
  std::wstring program;
  std::wstring command;
};

void PrintTo(const RegisteredCase& c, std::ostream* out) { *out << c.what; }

class RegisteredCommands : public ::testing::TestWithParam<RegisteredCase> {};

TEST_P(RegisteredCommands, AreBuiltAsTheShellBuildsThem) {
  wchar_t program[PATH_BUFFER_SIZE];
  static wchar_t command[COMMAND_LINE_SIZE];
  const bool built = BuildRegisteredCommand(GetParam().registered.c_str(), L"C:\\T\\vek1.tmp\\setup.msi",
                                            GetParam().parameters.c_str(), L"C:\\Windows", L"C:\\Windows\\system32",
                                            program, command, COMMAND_LINE_SIZE);
  ASSERT_EQ(built, GetParam().built);
  if (!built) return;
  EXPECT_TRUE(std::wstring(program) == GetParam().program);
  EXPECT_TRUE(std::wstring(command) == GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegisteredCommands,
    ::testing::Values(
        RegisteredCase{"WindowsInstaller", L"\"%SystemRoot%\\System32\\msiexec.exe\" /i \"%1\" %*", L"/qn TARGETDIR=x",
                       true, L"C:\\Windows\\System32\\msiexec.exe",
                       L"\"C:\\Windows\\System32\\msiexec.exe\" /i \"C:\\T\\vek1.tmp\\setup.msi\" /qn TARGETDIR=x"},
        RegisteredCase{"UnquotedFullPath", L"C:\\windows\\system32\\msiexec.exe /i \"%1\"", L"/qn", true,
                       L"C:\\windows\\system32\\msiexec.exe", L"C:\\windows\\system32\\msiexec.exe /i \"C:\\T\\vek1.tmp\\setup.msi\""},
        RegisteredCase{"LetterCaseOfVariablesAndPlaceholders", L"%windir%\\x.exe \"%l\" %~", L"a", true,
                       L"C:\\Windows\\x.exe", L"C:\\Windows\\x.exe \"C:\\T\\vek1.tmp\\setup.msi\" a"},
        RegisteredCase{"SystemDrive", L"%SystemDrive%\\tools\\x.exe %1", L"", true, L"C:\\tools\\x.exe",
                       L"C:\\tools\\x.exe C:\\T\\vek1.tmp\\setup.msi"},
        // No placeholder names the file: its path is appended, quoted, as the shell does.
        RegisteredCase{"NoPlaceholder", L"\"C:\\Program Files\\Viewer\\view.exe\" /open", L"", true,
                       L"C:\\Program Files\\Viewer\\view.exe", L"\"C:\\Program Files\\Viewer\\view.exe\" /open \"C:\\T\\vek1.tmp\\setup.msi\""},
        RegisteredCase{"PercentSignsAndUnusedArguments", L"C:\\x.exe %% %2 %1", L"", true, L"C:\\x.exe",
                       L"C:\\x.exe %  C:\\T\\vek1.tmp\\setup.msi"},
        // A bare program name is the system directory's, never searched for elsewhere.
        RegisteredCase{"BareName", L"msiexec.exe /i \"%1\"", L"", true, L"C:\\Windows\\system32\\msiexec.exe",
                       L"msiexec.exe /i \"C:\\T\\vek1.tmp\\setup.msi\""},
        // The environment is the user's to set: only the system's own directories are expanded.
        RegisteredCase{"AVariableOfTheUsers", L"\"%USERPROFILE%\\x.exe\" \"%1\"", L"", false, L"", L""},
        RegisteredCase{"ARelativePath", L"tools\\x.exe \"%1\"", L"", false, L"", L""},
        RegisteredCase{"AQuoteNeverClosed", L"\"C:\\x.exe /i %1", L"", false, L"", L""},
        RegisteredCase{"Empty", L"", L"", false, L"", L""},
        // The parameters reach the command as the caller wrote them, whatever their characters.
        RegisteredCase{"ParametersOutsideAnyCodePage", L"C:\\x.exe \"%1\" %*", L"/D=C:\\\u041f \uff06 \U0001F600", true,
                       L"C:\\x.exe", L"C:\\x.exe \"C:\\T\\vek1.tmp\\setup.msi\" /D=C:\\\u041f \uff06 \U0001F600"}),
    [](const auto& info) { return info.param.what; });

}  // namespace
