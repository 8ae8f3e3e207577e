/*
 * Builds a security descriptor and the SECURITY_ATTRIBUTES that point at it, all inside the
 * object's own fixed buffers. BuildForProcessToken reads this process's token owner and user, and
 * whether Administrators is enabled in it, then hands them to Build. Build copies the SIDs and
 * makes the well-known ones. It then fills the DACL by run kind and marks it protected, and for an
 * elevated run adds a High mandatory label as the SACL. Any refused step returns false.
 */
#include "protected_descriptor.h"

namespace {

// Every entry carries both flags, so files and folders created inside inherit the same grants.
constexpr DWORD INHERITED_BY_FILES_AND_FOLDERS = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

bool MakeWellKnownSid(WELL_KNOWN_SID_TYPE type, BYTE (&sid)[SECURITY_MAX_SID_SIZE]) {
  DWORD size = sizeof sid;
  return CreateWellKnownSid(type, nullptr, sid, &size) != FALSE;
}

bool Allow(PACL acl, PSID sid, DWORD access) {
  return AddAccessAllowedAceEx(acl, ACL_REVISION, INHERITED_BY_FILES_AND_FOLDERS, access, sid) != FALSE;
}

// The SID that a token information class points at, which the system writes right behind it.
struct TokenSid {
  // Room for the struct plus the largest SID, since the system writes the SID right after it;
  // aligned so the leading pointer can be read.
  alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  bool Read(HANDLE token, TOKEN_INFORMATION_CLASS which) {
    DWORD size = 0;
    return GetTokenInformation(token, which, buffer, sizeof buffer, &size) != FALSE;
  }
  // TOKEN_USER and TOKEN_OWNER both begin with the SID's pointer.
  PSID Sid() const { return *reinterpret_cast<const PSID*>(buffer); }
};

}  // namespace

bool ProtectedDescriptor::Build(Run run, PSID owner, PSID user, bool administrator) {
  if (!IsValidSid(owner) || !IsValidSid(user) || !CopySid(sizeof owner_, owner_, owner) ||
      !CopySid(sizeof user_, user_, user)) {
    return false;
  }
  if (!MakeWellKnownSid(WinLocalSystemSid, system_) || !MakeWellKnownSid(WinBuiltinAdministratorsSid, administrators_) ||
      !MakeWellKnownSid(WinCreatorOwnerRightsSid, ownerRights_) ||
      !MakeWellKnownSid(WinHighLabelSid, highIntegrity_)) {
    return false;
  }
  auto* acl = reinterpret_cast<PACL>(acl_);
  if (!InitializeAcl(acl, sizeof acl_, ACL_REVISION)) return false;
  // An unelevated run gets three entries; an elevated one gets up to five, which is the room
  // ACL_SIZE reserves.
  if (run == Run::Unelevated) {
    if (!Allow(acl, user_, FILE_ALL_ACCESS) || !Allow(acl, system_, FILE_ALL_ACCESS) ||
        !Allow(acl, administrators_, FILE_ALL_ACCESS)) {
      return false;
    }
  } else {
    // Skips a duplicate grant: an owner that is Administrators, for example, is already covered by
    // that group's entry.
    const bool ownerGetsAnEntry =
        !EqualSid(owner_, system_) && !EqualSid(owner_, administrators_) && !EqualSid(owner_, user_);
    if (ownerGetsAnEntry && !Allow(acl, owner_, FILE_ALL_ACCESS)) return false;
    if (!Allow(acl, system_, FILE_ALL_ACCESS) || !Allow(acl, administrators_, FILE_ALL_ACCESS)) return false;
    if (!administrator && !Allow(acl, user_, FILE_ALL_ACCESS)) return false;
    // An OWNER RIGHTS entry overrides the owner's implied READ_CONTROL and WRITE_DAC, leaving read
    // only.
    if (!Allow(acl, ownerRights_, READ_CONTROL)) return false;
  }

  if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return false;
  }
  if (run == Run::Elevated) {
    auto* label = reinterpret_cast<PACL>(label_);
    constexpr DWORD NOTHING_UP = SYSTEM_MANDATORY_LABEL_NO_WRITE_UP | SYSTEM_MANDATORY_LABEL_NO_READ_UP |
                                 SYSTEM_MANDATORY_LABEL_NO_EXECUTE_UP;
    // One mandatory entry, which is exactly what LABEL_ACL_SIZE holds.
    if (!InitializeAcl(label, sizeof label_, ACL_REVISION) ||
        !AddMandatoryAce(label, ACL_REVISION, INHERITED_BY_FILES_AND_FOLDERS, NOTHING_UP, highIntegrity_) ||
        !SetSecurityDescriptorSacl(&descriptor_, TRUE, label, FALSE)) {
      return false;
    }
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
  return true;
}

bool ProtectedDescriptor::BuildForProcessToken(Run run) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TokenSid owner;
  TokenSid user;
  const bool read = owner.Read(token, TokenOwner) && user.Read(token, TokenUser);
  // Closed before the result is checked, so a failed read does not keep the token open.
  CloseHandle(token);
  alignas(DWORD) BYTE administrators[SECURITY_MAX_SID_SIZE];
  BOOL administrator = FALSE;
  // With a null token, CheckTokenMembership checks the caller's effective token, where only
  // enabled groups count.
  return read && MakeWellKnownSid(WinBuiltinAdministratorsSid, administrators) &&
         CheckTokenMembership(nullptr, administrators, &administrator) &&
         Build(run, owner.Sid(), user.Sid(), administrator != FALSE);
}
