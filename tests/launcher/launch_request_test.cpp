// The launch request is the shell's SHELLEXECUTEINFOW, whose size the launcher puts in cbSize: the
// shell of each width accepts only its own record, so the i686 launcher must hand over 60 bytes.
#include <windows.h>

#include <gtest/gtest.h>

#ifdef _WIN64
TEST(LaunchRequestX86_64, IsTheRecordOf112Bytes) { EXPECT_EQ(sizeof(SHELLEXECUTEINFOW), 112u); }
#else
TEST(LaunchRequestI686, IsTheRecordOf60Bytes) { EXPECT_EQ(sizeof(SHELLEXECUTEINFOW), 60u); }
#endif
