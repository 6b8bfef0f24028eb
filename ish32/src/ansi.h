// The "ANSI code page" of the calls: the character set of the user's locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ish32 {

// iconv name of the user's locale charset (LC_ALL, LC_CTYPE, LANG), read
// without touching the host's locale; "UTF-8" for plain ASCII locales.
// ISH32_CHARSET, when set, overrides it (for hosts that know better).
std::string localeCharset();

// Converts text; bytes that do not convert become `replacement`.
std::string convertText(std::string_view text, const char* from, const char* to,
                        char replacement = '?');

// Our own texts are UTF-8; this puts them into `charset`.
std::string fromUtf8(std::string_view utf8, const std::string& charset);

// Splits text into its characters (byte runs) in `charset`: multi-byte
// forms of UTF-8, Shift-JIS/CP932 and EUC-JP are kept together; invalid
// bytes stand alone.
std::vector<std::string_view> splitChars(std::string_view text, const std::string& charset);

// Cuts text to at most `bytes` bytes without splitting a character.
std::string_view cutToBytes(std::string_view text, size_t bytes, const std::string& charset);

}  // namespace ish32
