// File names: 8.3 packing of the header name, Shift-JIS conversion, and the
// long name of the opening title line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec.h"

namespace ish32 {

// The classic converter's packing, byte for byte (a name ending in a dot is
// padded with blanks instead of taking bytes from beyond it).
PackedName packNameClassic(std::string_view name);

// Converts with iconv; bytes (or characters) that do not convert become '_'.
std::string convertLossy(std::string_view text, const char* from, const char* to);
// Converts with iconv; nullopt when anything does not convert.
std::optional<std::string> convertExact(std::string_view text, const char* from, const char* to);

// The long name of an opening title line, in `charset`, when its 8.3 form is
// `packed` (as our packing, the classic packing, or from a local-charset
// title) and it is a plain file name (no separator, no control byte, not
// "." or ".."); else empty.
std::string longNameFromTitle(std::string_view title, const PackedName& packed, const char* charset);

inline bool isSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace ish32
