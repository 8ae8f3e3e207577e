#pragma once

#include <string>
#include <vector>

#include "authenticode.h"
#include "bundle_listing.h"
#include "code_page.h"
#include "input_file.h"
#include "payload_programs.h"

// One thing verify found: a fault (the launcher would fail, or do something else than meant) or a
// note (worth knowing, harmless to the launcher).
struct Finding {
  bool fault = true;
  std::string message;
};

// The extraction directory a launcher typically gets: a 20-character user name's temporary
// directory and the longest name the system makes there. Entry paths are checked against it.
constexpr const char* TYPICAL_EXTRACTION_DIRECTORY = "C:\\Users\\abcdefghijklmnopqrst\\AppData\\Local\\Temp\\vekFFFF.tmp";

// Checks everything a launcher would trip over in `input` that the format lets one see, decoding
// its package stream in full into a scratch file (nothing of the bundle is kept in memory), and
// requiring the LZMA data to end cleanly at the declared size; `listing` tells what the bundle
// holds, `programs` the programs among its entries with their signatures (PayloadProgramsOf). Names
// in messages are shown from `codePage`.
std::vector<Finding> Verify(const InputFile& input, DecodeProgress* progress, const CodePage& codePage,
                            BundleListing& listing, std::vector<PayloadProgram>& programs);

// What the payload's programs mean for the release: each that Windows' policies would take for
// unsigned is a note, or with `required` a fault, naming what it is.
std::vector<Finding> PayloadFindings(const std::vector<PayloadProgram>& programs, bool required);

// What a launcher's Authenticode signature (`signature`, of an input of `kind`) means for it: a
// signature that is there but does not hold is a fault, and so is none when `required`; a missing
// timestamp, or one that does not count, is a note.
std::vector<Finding> SignatureFindings(const SignatureReport& signature, InputKind kind, bool required);

// What Verify checks, and what no check of the format can see (with what covers it: the launcher's
// valid signature, or advice to sign it), for the person who reads its result.
extern const char* const VERIFY_CHECKED;
std::string UnseenText(bool validlySigned);
