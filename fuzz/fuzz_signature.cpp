// qpack's Authenticode reader on any signature: the input is the certificate table's PKCS #7 blob,
// put into a small executable as a signer would. Reading never goes astray, and never calls a
// signature valid without its signer.
#include <cstdint>
#include <vector>

#include "authenticode.h"
#include "fuzz_area.h"
#include "pe_image.h"
#include "random_access.h"
#include "synthetic_image.h"

namespace {

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file = testing_support::MakeSyntheticImage(false, {});
  PeImage image;
  if (!ParsePeHeaders(BytesAccess(file), image).empty()) FuzzArea::Fail("the synthetic image does not parse");
  file.resize((file.size() + 7) / 8 * 8, 0);
  const std::size_t table = file.size();
  const std::uint32_t length = static_cast<std::uint32_t>(8 + size);
  file.resize(table + (length + 7) / 8 * 8, 0);
  PutU32(file, table, length);
  PutU32(file, table + 4, 0x00020200);  // revision 2.0, PKCS #7 signed data
  std::copy(data, data + size, file.begin() + static_cast<std::ptrdiff_t>(table) + 8);
  PutU32(file, image.DirectoryOffset(PE_CERTIFICATE_DIRECTORY), static_cast<std::uint32_t>(table));
  PutU32(file, image.DirectoryOffset(PE_CERTIFICATE_DIRECTORY) + 4, static_cast<std::uint32_t>(file.size() - table));

  const SignatureReport report = ExamineSignature(BytesAccess(file));
  if (!report.present) FuzzArea::Fail("a certificate table went unseen");
  if (report.valid && report.subject.empty()) FuzzArea::Fail("a signature without its signer passed as valid");
  (void)SignatureText(report);
  return 0;
}
