#pragma once

#include <windows.h>

// The security of the temporary objects of an elevated run: a descriptor whose DACL is protected
// (it inherits nothing from the directory above) and grants full access, inherited by every file
// and folder made inside, to SYSTEM, Administrators and the owner of the process token when that is
// someone else (a group given to the token for this), and to no one else. The user's own SID never
// gets an entry, even where the token's owner is that SID (as on a machine that makes
// administrators the owners of what they create): an unelevated process of the same user would
// then have it too. Nor does the owner keep its implied right to change the DACL: OWNER RIGHTS is
// granted reading the descriptor alone. An unelevated process of the same user can then neither
// open these objects, nor change who may, nor create anything inside them.
//
// Built in place from fixed buffers; the descriptor points into the object, which therefore never
// moves or copies.
class ProtectedDescriptor {
 public:
  ProtectedDescriptor() = default;
  ProtectedDescriptor(const ProtectedDescriptor&) = delete;
  ProtectedDescriptor& operator=(const ProtectedDescriptor&) = delete;

  // Builds the descriptor for a token owned by `owner` on behalf of `user`; false when the system
  // refuses a step.
  bool Build(PSID owner, PSID user);
  // Builds it for this process's token.
  bool BuildForProcessToken();

  // Attributes for a creation call (not inheritable by child processes).
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }
  PSECURITY_DESCRIPTOR Descriptor() { return &descriptor_; }

 private:
  static constexpr DWORD ACE_SIZE = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + SECURITY_MAX_SID_SIZE;
  static constexpr DWORD ACL_SIZE = sizeof(ACL) + 4 * ACE_SIZE;

  alignas(DWORD) BYTE owner_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE system_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE administrators_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE ownerRights_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE acl_[ACL_SIZE] = {};
  SECURITY_DESCRIPTOR descriptor_ = {};
  SECURITY_ATTRIBUTES attributes_ = {};
};
