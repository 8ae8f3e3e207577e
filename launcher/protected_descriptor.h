#pragma once

#include <windows.h>

// The security of the temporary objects of an elevated run: a descriptor whose DACL is protected
// (it inherits nothing from the user's temporary directory) and grants full access, inherited by
// every file and folder made inside, to the owner of the process token (under elevation, the
// Administrators group), SYSTEM and Administrators, and to no one else. An unelevated process of
// the same user can then neither open these objects nor create anything inside them.
//
// Built in place from fixed buffers; the descriptor points into the object, which therefore never
// moves or copies.
class ProtectedDescriptor {
 public:
  ProtectedDescriptor() = default;
  ProtectedDescriptor(const ProtectedDescriptor&) = delete;
  ProtectedDescriptor& operator=(const ProtectedDescriptor&) = delete;

  // Builds the descriptor for `owner`; false when the system refuses a step. An owner that is
  // SYSTEM or Administrators gets no entry of its own.
  bool Build(PSID owner);
  // Builds it for the owner of this process's token.
  bool BuildForProcessOwner();

  // Attributes for a creation call (not inheritable by child processes).
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

 private:
  static constexpr DWORD ACE_SIZE = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + SECURITY_MAX_SID_SIZE;
  static constexpr DWORD ACL_SIZE = sizeof(ACL) + 3 * ACE_SIZE;

  alignas(DWORD) BYTE owner_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE system_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE administrators_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE acl_[ACL_SIZE] = {};
  SECURITY_DESCRIPTOR descriptor_ = {};
  SECURITY_ATTRIBUTES attributes_ = {};
};
