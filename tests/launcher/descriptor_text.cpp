/*
 * Renders security descriptors and token SIDs as SDDL text for tests to compare, and turns SDDL
 * SID text back into binary SIDs. DescriptorText asks the system for the DACL alone, then appends
 * the mandatory label that LabelText builds by walking the SACL's ACEs itself. ProcessTokenSids
 * and SidFromText move between the token's binary SIDs and their text, copying out of each buffer
 * the conversion calls allocate before freeing it.
 */
#include "descriptor_text.h"

#include <sddl.h>

namespace testing_support {

namespace {

// Only mandatory label ACEs count: other ACEs are skipped, and a missing SACL gives "". Flags and
// mask bits are spelled in a fixed order, so OI and CI with all three policy bits at level
// S-1-16-12288 give "S:(ML;OICI;NWNRNX;;;HI)".
std::string LabelText(PSECURITY_DESCRIPTOR security) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL sacl = nullptr;
  if (!GetSecurityDescriptorSacl(security, &present, &sacl, &defaulted) || !present || sacl == nullptr) return "";
  std::string text;
  for (DWORD index = 0; index < sacl->AceCount; ++index) {
    void* ace = nullptr;
    if (!GetAce(sacl, index, &ace)) return "unreadable";
    const auto* label = static_cast<const SYSTEM_MANDATORY_LABEL_ACE*>(ace);
    if (label->Header.AceType != SYSTEM_MANDATORY_LABEL_ACE_TYPE) continue;
    std::string flags;
    if (label->Header.AceFlags & OBJECT_INHERIT_ACE) flags += "OI";
    if (label->Header.AceFlags & CONTAINER_INHERIT_ACE) flags += "CI";
    std::string policy;
    if (label->Mask & SYSTEM_MANDATORY_LABEL_NO_WRITE_UP) policy += "NW";
    if (label->Mask & SYSTEM_MANDATORY_LABEL_NO_READ_UP) policy += "NR";
    if (label->Mask & SYSTEM_MANDATORY_LABEL_NO_EXECUTE_UP) policy += "NX";
    char* sid = nullptr;
    if (!ConvertSidToStringSidA(const_cast<DWORD*>(&label->SidStart), &sid)) return "unreadable";
    // Only this level gets a short name here; any other level stays a full SID string.
    const std::string level = std::string(sid) == "S-1-16-12288" ? "HI" : sid;
    LocalFree(sid);
    text += "(ML;" + flags + ";" + policy + ";;;" + level + ")";
  }
  return text.empty() ? "" : "S:" + text;
}

}  // namespace

std::string DescriptorText(PSECURITY_DESCRIPTOR security) {
  if (security == nullptr) return "-";
  char* text = nullptr;
  // Asks only for the DACL, so the text starts with "D:". A failed conversion yields "unreadable"
  // rather than a partial text.
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(security, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                            nullptr)) {
    return "unreadable";
  }
  std::string dacl(text);
  LocalFree(text);
  return dacl + LabelText(security);
}

TokenSids ProcessTokenSids() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  BYTE owner[256];
  BYTE user[256];
  DWORD size = 0;
  GetTokenInformation(token, TokenOwner, owner, sizeof owner, &size);
  GetTokenInformation(token, TokenUser, user, sizeof user, &size);
  CloseHandle(token);
  char* ownerText = nullptr;
  char* userText = nullptr;
  ConvertSidToStringSidA(reinterpret_cast<TOKEN_OWNER*>(owner)->Owner, &ownerText);
  ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &userText);
  TokenSids sids{ownerText, userText};
  LocalFree(ownerText);
  LocalFree(userText);
  return sids;
}

bool SidFromText(const std::string& text, BYTE (&sid)[SECURITY_MAX_SID_SIZE]) {
  PSID converted = nullptr;
  if (text.empty() || !ConvertStringSidToSidA(text.c_str(), &converted)) return false;
  const bool copied = CopySid(SECURITY_MAX_SID_SIZE, sid, converted) != FALSE;
  LocalFree(converted);
  return copied;
}

}  // namespace testing_support
