// The list text of IshFileList.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ish32 {

enum class FileState { Intact, Repairable, Damaged };

struct ListEntry {
  std::string name;  // in the list's charset, one line (no control bytes)
  uint64_t size = 0;
  std::optional<time_t> mtime;  // shown in local time
  std::string system;           // "MS-DOS", "UNIX", ...
  std::string coding;           // "jis7", "jis8", "shift_jis", "non-kana"
  FileState state = FileState::Intact;
  unsigned volume = 0;             // v: volume v of a set the input holds only in part
  std::vector<uint32_t> missing;   // then the volumes it does not hold
  unsigned repairedRecords = 0;
};

// Eight heading lines, two lines per entry, a closing line of hyphens; LF
// line ends. At most maxBytes bytes: whole entries are left out from the end
// until it fits. nullopt when not even the heading and the closing line fit.
// `source` is shown in the heading and shortened (whole characters of
// `charset`) if that is what it takes.
std::optional<std::string> buildListText(std::string_view source,
                                         const std::vector<ListEntry>& entries,
                                         size_t maxBytes, const std::string& charset);

}  // namespace ish32
