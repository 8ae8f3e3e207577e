// The descriptor of an elevated run's temporary objects, built and read back with the security API.
#include "protected_descriptor.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <string>

#include "descriptor_text.h"

namespace {

std::string SddlOf(ProtectedDescriptor& descriptor) {
  return testing_support::DescriptorText(descriptor.Attributes()->lpSecurityDescriptor);
}

// The user the token belongs to.
constexpr const char* USER_SID = "S-1-5-21-1-2-3-1001";

struct OwnerCase {
  std::string what;
  ProtectedDescriptor::Run run;
  std::string ownerSid;
  bool administrator;  // the token holds the Administrators group
  std::string sddl;
};

void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.what; }

class ProtectedDescriptors : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(ProtectedDescriptors, GrantAFixedFewAloneAndInheritNothing) {
  PSID owner = nullptr;
  PSID user = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidA(GetParam().ownerSid.c_str(), &owner));
  ASSERT_TRUE(ConvertStringSidToSidA(USER_SID, &user));
  ProtectedDescriptor descriptor;
  ASSERT_TRUE(descriptor.Build(GetParam().run, owner, user, GetParam().administrator));
  LocalFree(owner);
  LocalFree(user);
  EXPECT_EQ(SddlOf(descriptor), GetParam().sddl);
  const SECURITY_ATTRIBUTES* attributes = descriptor.Attributes();
  EXPECT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
  EXPECT_FALSE(attributes->bInheritHandle);
}

constexpr auto ELEVATED = ProtectedDescriptor::Run::Elevated;
// The High label on every elevated object: nothing below high integrity writes, reads or runs it.
#define HIGH_LABEL "S:(ML;OICI;NWNRNX;;;HI)"

INSTANTIATE_TEST_SUITE_P(
    Owners, ProtectedDescriptors,
    ::testing::Values(
        // Elevated: the token's owner is the Administrators group, which is listed anyway. The
        // owner's implied rights are cut to reading the descriptor (OWNER RIGHTS, OW).
        OwnerCase{"Administrators", ELEVATED, "S-1-5-32-544", true,
                  "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;RC;;;OW)" HIGH_LABEL},
        OwnerCase{"System", ELEVATED, "S-1-5-18", true, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;RC;;;OW)" HIGH_LABEL},
        // Where administrators own what they create as themselves, the owner is the user's own
        // SID: unelevated processes of that user have it too, so it gets nothing.
        OwnerCase{"TheUserItself", ELEVATED, USER_SID, true,
                  "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;RC;;;OW)" HIGH_LABEL},
        OwnerCase{"AnotherGroup", ELEVATED, "S-1-5-21-1-2-3-2001", true,
                  "D:P(A;OICI;FA;;;S-1-5-21-1-2-3-2001)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;RC;;;OW)" HIGH_LABEL},
        // An elevated token without Administrators (Backup Operators, highest available) is owned by
        // the user: the user's SID gets an entry, or the run could not reach its own objects; the
        // label keeps the user's unelevated processes out.
        OwnerCase{"ATokenWithoutAdministrators", ELEVATED, USER_SID, false,
                  "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + std::string(USER_SID) +
                      ")(A;OICI;RC;;;OW)" HIGH_LABEL},
        // Unelevated: the user, SYSTEM and Administrators, nothing inherited, no label.
        OwnerCase{"Unelevated", ProtectedDescriptor::Run::Unelevated, USER_SID, false,
                  "D:P(A;OICI;FA;;;" + std::string(USER_SID) + ")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"}),
    [](const auto& info) { return info.param.what; });

TEST(ProtectedDescriptor, RefusesAnOwnerThatIsNoSid) {
  BYTE garbage[SECURITY_MAX_SID_SIZE] = {0xFF, 0xFF};
  PSID user = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidA(USER_SID, &user));
  ProtectedDescriptor descriptor;
  EXPECT_FALSE(descriptor.Build(ELEVATED, garbage, user, true));
  LocalFree(user);
}

}  // namespace
