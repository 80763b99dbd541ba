// The invariants the record codec keeps whatever 81 bytes a damaged KERBLO.DAT
// holds: shared by the fuzz target and the test that replays its saved corpus.
#pragma once

#include <string>
#include <string_view>

namespace kerblo::testing {

// Decodes the first 81 bytes (a shorter input is padded with zeros) and checks:
// the name is at most 30 characters and the stored name test agrees with it; the
// numbers-only decode and the single-field decodes agree with the whole decode;
// encoding the record and decoding it again gives the same record, and the
// encoded bytes equal the input but for the name bytes past its length. Returns
// what was broken, or an empty text.
std::string CheckRecordCodec(std::string_view bytes);

}  // namespace kerblo::testing
