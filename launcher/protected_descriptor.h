#pragma once

#include <windows.h>

// The security of a run's temporary objects: a descriptor whose DACL is protected (it inherits
// nothing from the directory above, whoever may write there) and grants full access, inherited by
// every file and folder made inside, to a fixed few and no one else.
//
// Elevated run: SYSTEM, Administrators, and the owner of the process token when that is someone
// else (a group given to the token for this). The user's own SID gets an entry only where the token
// holds no Administrators group (a Backup Operators member who chose to elevate), which could not
// reach its own objects otherwise. The owner keeps no implied right to change the DACL: OWNER
// RIGHTS is granted reading the descriptor alone. A High mandatory label keeps every process below
// high integrity, the user's unelevated ones among them, from reading, writing or running anything
// in them, whatever the DACL grants the user.
//
// Unelevated run: the user, SYSTEM and Administrators, whatever the temporary directory would pass
// on (a shared C:\Temp lets every user change what lies in it). Nothing keeps the user's own other
// processes out: they are the same user at the same integrity.
//
// Built in place from fixed buffers; the descriptor points into the object, which therefore never
// moves or copies.
class ProtectedDescriptor {
 public:
  enum class Run { Unelevated, Elevated };

  ProtectedDescriptor() = default;
  ProtectedDescriptor(const ProtectedDescriptor&) = delete;
  ProtectedDescriptor& operator=(const ProtectedDescriptor&) = delete;

  // Builds the descriptor for a run of `run` kind whose token is owned by `owner` on behalf of
  // `user`, with the Administrators group enabled in it or not; false when the system refuses a step.
  bool Build(Run run, PSID owner, PSID user, bool administrator);
  // Builds it for this process's token.
  bool BuildForProcessToken(Run run);

  // Attributes for a creation call (not inheritable by child processes).
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }
  PSECURITY_DESCRIPTOR Descriptor() { return &descriptor_; }
  // The user the descriptor was built for (the token's user), once built.
  PSID User() { return user_; }

 private:
  static constexpr DWORD ACE_SIZE = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + SECURITY_MAX_SID_SIZE;
  static constexpr DWORD ACL_SIZE = sizeof(ACL) + 5 * ACE_SIZE;
  static constexpr DWORD LABEL_ACL_SIZE = sizeof(ACL) + ACE_SIZE;

  alignas(DWORD) BYTE owner_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE user_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE system_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE administrators_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE ownerRights_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE highIntegrity_[SECURITY_MAX_SID_SIZE] = {};
  alignas(DWORD) BYTE acl_[ACL_SIZE] = {};
  alignas(DWORD) BYTE label_[LABEL_ACL_SIZE] = {};
  SECURITY_DESCRIPTOR descriptor_ = {};
  SECURITY_ATTRIBUTES attributes_ = {};
};
