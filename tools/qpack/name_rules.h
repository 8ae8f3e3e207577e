#pragma once

#include <string>
#include <string_view>

// What qpack asks of entry names beyond the launcher's own safe-name rule.

// The name with ASCII letters in lower case: two names that fold alike are one file on Windows.
std::string FoldCase(std::string_view name);

// Windows drops a name's trailing dots and blanks, so such a file would be written as another.
bool EndsInDotOrBlank(std::string_view name);
