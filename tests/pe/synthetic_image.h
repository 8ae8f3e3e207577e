#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

constexpr std::uint32_t SYNTHETIC_RESOURCE_RVA = 0x2000;

// A small but well-formed PE image (PE32 for i386 or PE32+ for x86-64): a .text section of
// 512 zero bytes at 0x1000 and, when `resourceSection` is not empty, a .rsrc section with those
// bytes at SYNTHETIC_RESOURCE_RVA, named by the resource data directory.
std::vector<std::uint8_t> MakeSyntheticImage(bool pe32Plus, const std::vector<std::uint8_t>& resourceSection);

}  // namespace testing_support
