#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// What qpack asks of entry names beyond the launcher's own safe-name rule.

// The file name with every letter in upper case, as Windows compares names: two names that fold
// alike are one file on Windows (Setup.EXE is setup.exe, and Ä.txt is ä.txt).
std::u16string FoldCase(const std::filesystem::path& name);

// Windows drops a name's trailing dots and blanks, so such a file would be written as another.
bool EndsInDotOrBlank(std::string_view name);

// Whether `name` names a Windows Installer package: it ends in ".msi", in any letter case.
bool NamesInstallerPackage(std::string_view name);
