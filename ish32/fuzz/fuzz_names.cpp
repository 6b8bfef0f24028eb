// Names over arbitrary bytes: 8.3 packing and unpacking, the header name of a
// local name, the long name of a title line, patterns, and the safe name a
// header's name becomes, which must always be one plain name in one folder.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec.h"
#include "names.h"
#include "placement.h"

namespace {

void checkSafe(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX) abort();
  for (char c : name)
    if (c == '/' || c == '\0') abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kCharsets[] = {"UTF-8", "CP932", "EUC-JP", "ISO-8859-1"};
  const char* charset = kCharsets[data[0] % 4];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // a second part after the first NUL: a pattern, or a title
  const size_t nul = rest.find('\0');
  const std::string_view name = rest.substr(0, nul);
  const std::string_view other = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

  const ish32::PackedName packed = ish32::packName83(name);
  const std::string unpacked = ish32::unpackName83(packed);
  if (unpacked.size() > 12) abort();
  (void)ish32::packNameClassic(name);
  const ish32::HeaderName hn = ish32::makeHeaderName(name, charset);
  if (ish32::unpackName83(hn.packed).empty()) abort();
  if (auto local = ish32::sjisToLocal(name, charset)) (void)ish32::localToSjis(*local, charset);
  checkSafe(ish32::safeFileName(name, charset));

  ish32::FileInfo info;
  info.packedName = packed;
  info.name = unpacked;
  info.charset = charset;
  info.longName = ish32::longNameFromTitle(other, packed, charset);
  checkSafe(ish32::safeFileName(info.localName(), charset));
  if (!info.longName.empty()) {
    if (info.longName == "." || info.longName == "..") abort();
    for (unsigned char c : info.longName)
      if (c == '/' || c < 0x20 || c == 0x7F) abort();
  }
  // a name matches itself as a pattern, and "*" matches everything
  const std::string safe = ish32::safeFileName(std::string(name), charset);
  if (!ish32::matchPattern("*", safe, charset) || !ish32::matchPattern(safe, safe, charset)) abort();
  (void)ish32::matchPattern(other, safe, charset);
  return 0;
}
