#include "protected_descriptor.h"

namespace {

constexpr DWORD INHERITED_BY_FILES_AND_FOLDERS = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

bool MakeWellKnownSid(WELL_KNOWN_SID_TYPE type, BYTE (&sid)[SECURITY_MAX_SID_SIZE]) {
  DWORD size = sizeof sid;
  return CreateWellKnownSid(type, nullptr, sid, &size) != FALSE;
}

bool AllowFullAccess(PACL acl, PSID sid) {
  return AddAccessAllowedAceEx(acl, ACL_REVISION, INHERITED_BY_FILES_AND_FOLDERS, FILE_ALL_ACCESS, sid) != FALSE;
}

}  // namespace

bool ProtectedDescriptor::Build(PSID owner) {
  if (!IsValidSid(owner) || !CopySid(sizeof owner_, owner_, owner)) return false;
  if (!MakeWellKnownSid(WinLocalSystemSid, system_) || !MakeWellKnownSid(WinBuiltinAdministratorsSid, administrators_)) {
    return false;
  }
  auto* acl = reinterpret_cast<PACL>(acl_);
  if (!InitializeAcl(acl, sizeof acl_, ACL_REVISION)) return false;
  const bool ownerIsListed = EqualSid(owner_, system_) || EqualSid(owner_, administrators_);
  if (!ownerIsListed && !AllowFullAccess(acl, owner_)) return false;
  if (!AllowFullAccess(acl, system_) || !AllowFullAccess(acl, administrators_)) return false;

  if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return false;
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
  return true;
}

bool ProtectedDescriptor::BuildForProcessOwner() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  // TOKEN_OWNER points at the owner's SID, which the system writes right behind it.
  alignas(TOKEN_OWNER) BYTE buffer[sizeof(TOKEN_OWNER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  const bool read = GetTokenInformation(token, TokenOwner, buffer, sizeof buffer, &size) != FALSE;
  CloseHandle(token);
  return read && Build(reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner);
}
