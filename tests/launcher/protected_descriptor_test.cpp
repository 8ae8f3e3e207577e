// The descriptor of an elevated run's temporary objects, built and read back with the security API.
#include "protected_descriptor.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <string>

namespace {

std::string SddlOf(ProtectedDescriptor& descriptor) {
  char* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.Attributes()->lpSecurityDescriptor,
                                                            SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                            nullptr)) {
    return "unreadable";
  }
  std::string sddl(text);
  LocalFree(text);
  return sddl;
}

// The user the token belongs to.
constexpr const char* USER_SID = "S-1-5-21-1-2-3-1001";

struct OwnerCase {
  std::string what;
  std::string ownerSid;
  std::string sddl;
};

void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.what; }

class ProtectedDescriptors : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(ProtectedDescriptors, GrantSystemAdministratorsAndAnOwnerOtherThanTheUserAloneAndInheritNothing) {
  PSID owner = nullptr;
  PSID user = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidA(GetParam().ownerSid.c_str(), &owner));
  ASSERT_TRUE(ConvertStringSidToSidA(USER_SID, &user));
  ProtectedDescriptor descriptor;
  ASSERT_TRUE(descriptor.Build(owner, user));
  LocalFree(owner);
  LocalFree(user);
  EXPECT_EQ(SddlOf(descriptor), GetParam().sddl);
  const SECURITY_ATTRIBUTES* attributes = descriptor.Attributes();
  EXPECT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
  EXPECT_FALSE(attributes->bInheritHandle);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, ProtectedDescriptors,
    ::testing::Values(
        // Elevated: the token's owner is the Administrators group, which is listed anyway. The
        // owner's implied rights are cut to reading the descriptor (OWNER RIGHTS, OW).
        OwnerCase{"Administrators", "S-1-5-32-544", "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;RC;;;OW)"},
        OwnerCase{"System", "S-1-5-18", "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;RC;;;OW)"},
        // Where administrators own what they create as themselves, the owner is the user's own
        // SID: unelevated processes of that user have it too, so it gets nothing.
        OwnerCase{"TheUserItself", USER_SID, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;RC;;;OW)"},
        OwnerCase{"AnotherGroup", "S-1-5-21-1-2-3-2001",
                  "D:P(A;OICI;FA;;;S-1-5-21-1-2-3-2001)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;RC;;;OW)"}),
    [](const auto& info) { return info.param.what; });

TEST(ProtectedDescriptor, RefusesAnOwnerThatIsNoSid) {
  BYTE garbage[SECURITY_MAX_SID_SIZE] = {0xFF, 0xFF};
  PSID user = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidA(USER_SID, &user));
  ProtectedDescriptor descriptor;
  EXPECT_FALSE(descriptor.Build(garbage, user));
  LocalFree(user);
}

}  // namespace
