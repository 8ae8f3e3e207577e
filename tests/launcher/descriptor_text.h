#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

// A descriptor as text: its DACL in SDDL ("D:P(A;OICI;FA;;;SY)..."), then its mandatory label, when
// it has one, as SDDL spells it ("S:(ML;OICI;NWNRNX;;;HI)"), read from the ACE itself (Wine's SDDL
// writer leaves labels out); "-" for no descriptor.
std::string DescriptorText(PSECURITY_DESCRIPTOR security);

// The SIDs of this process's token, as SDDL spells them: its owner and its user.
struct TokenSids {
  std::string owner;
  std::string user;
};
TokenSids ProcessTokenSids();

// The SID that SDDL spells as `text` ("BA", "S-1-5-18") into `sid`; false for no SID.
bool SidFromText(const std::string& text, BYTE (&sid)[SECURITY_MAX_SID_SIZE]);

}  // namespace testing_support
