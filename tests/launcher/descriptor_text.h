#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

// A descriptor as text: its DACL in SDDL ("D:P(A;OICI;FA;;;SY)..."), then its mandatory label, when
// it has one, as SDDL spells it ("S:(ML;OICI;NWNRNX;;;HI)"), read from the ACE itself (Wine's SDDL
// writer leaves labels out); "-" for no descriptor.
std::string DescriptorText(PSECURITY_DESCRIPTOR security);

}  // namespace testing_support
