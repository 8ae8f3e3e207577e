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

struct OwnerCase {
  std::string what;
  std::string ownerSid;
  std::string sddl;
};

void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.what; }

class ProtectedDescriptors : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(ProtectedDescriptors, GrantTheOwnerSystemAndAdministratorsAloneAndInheritNothing) {
  PSID owner = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidA(GetParam().ownerSid.c_str(), &owner));
  ProtectedDescriptor descriptor;
  ASSERT_TRUE(descriptor.Build(owner));
  LocalFree(owner);
  EXPECT_EQ(SddlOf(descriptor), GetParam().sddl);
  const SECURITY_ATTRIBUTES* attributes = descriptor.Attributes();
  EXPECT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
  EXPECT_FALSE(attributes->bInheritHandle);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, ProtectedDescriptors,
    ::testing::Values(
        // Elevated: the token's owner is the Administrators group, which is listed anyway.
        OwnerCase{"Administrators", "S-1-5-32-544", "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
        OwnerCase{"System", "S-1-5-18", "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
        OwnerCase{"AUser", "S-1-5-21-1-2-3-1001",
                  "D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"}),
    [](const auto& info) { return info.param.what; });

TEST(ProtectedDescriptor, RefusesAnOwnerThatIsNoSid) {
  BYTE garbage[SECURITY_MAX_SID_SIZE] = {0xFF, 0xFF};
  ProtectedDescriptor descriptor;
  EXPECT_FALSE(descriptor.Build(garbage));
}

}  // namespace
