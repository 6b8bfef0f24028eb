/*
 * Builds the plain text file list within a byte limit. Each entry is first rendered to its
 * finished two lines, so that fitting is a matter of adding sizes. The source is shortened first,
 * then entries are dropped from the end until heading, body and closing rule fit, and only then is
 * the text joined.
 */
#include "listtext.h"

#include <algorithm>
#include <cstdio>

#include "ansi.h"

namespace ish32 {

namespace {

constexpr std::string_view kRule =
    "----------------------------------------------------------------------\n";

std::string heading(std::string_view source, size_t total, size_t listed) {
  std::string h;
  h += "ish32 Ver0.37 file list\n";
  h += "\n";
  h += "Source: ";
  h += source;
  h += "\n";
  h += "Files : " + std::to_string(total);
  if (listed != total) h += " (" + std::to_string(listed) + " listed)";
  h += "\n";
  h += "\n";
  h += "Name\n";
  h += "      Size Date       Time     System           Coding     State\n";
  h += kRule;
  return h;
}

std::string detailLine(const ListEntry& e) {
  // The placeholder has the 19 characters of a formatted time, so the columns stay aligned when
  // there is no time or localtime_r fails.
  char date[64] = "----/--/-- --:--:--";
  if (e.mtime) {
    struct tm tm{};
    time_t t = *e.mtime;
    if (localtime_r(&t, &tm))
      std::snprintf(date, sizeof date, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900,
                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
  const char* state = e.state == FileState::Intact       ? "intact"
                      : e.state == FileState::Repairable ? "repairable"
                                                         : "damaged";
  char line[256];
  std::snprintf(line, sizeof line, "%10llu %s %-16s %-10s %s\n",
                static_cast<unsigned long long>(e.size), date, e.system.c_str(),
                e.coding.c_str(), state);
  return line;
}

}  // namespace

std::optional<std::string> buildListText(std::string_view source,
                                         const std::vector<ListEntry>& entries,
                                         size_t maxBytes, const std::string& charset) {
  std::vector<std::string> parts;
  parts.reserve(entries.size());
  for (const ListEntry& e : entries) parts.push_back(e.name + "\n" + detailLine(e));

  // A long source is shown by its end (where the file name is), so that it
  // takes at most a quarter of the room and leaves the rest to the entries.
  std::string src(source);
  // For example, maxBytes 4000 gives the source 1000 bytes, while 40 gives the minimum of 16.
  size_t room = std::max<size_t>(maxBytes / 4, 16);
  if (src.size() > room) {
    std::vector<std::string_view> chars = splitChars(src, charset);
    std::string tail;
    // Starts at 3 for the "..." put in front. With room 16 and two-byte characters, six fit (3 +
    // 12 = 15); a seventh would make 17.
    size_t bytes = 3;
    for (size_t i = chars.size(); i-- > 0 && bytes + chars[i].size() <= room;) bytes += chars[i].size();
    tail = src.substr(src.size() - (bytes - 3));
    src = "..." + tail;
  }

  // The longest run of entries that fits, by sizes alone.
  size_t listed = parts.size();
  size_t bodySize = 0;
  for (const std::string& p : parts) bodySize += p.size();
  for (;;) {
    // The heading is measured anew on each pass because its length depends on listed: going from
    // 10 of 10 to 9 adds " (9 listed)", 11 bytes.
    size_t total = heading(src, entries.size(), listed).size() + bodySize + kRule.size();
    if (total <= maxBytes) break;
    // Tested after the size, so a heading with no entries at all is still a valid result.
    if (listed == 0) return std::nullopt;
    bodySize -= parts[--listed].size();
  }
  std::string text = heading(src, entries.size(), listed);
  text.reserve(text.size() + bodySize + kRule.size());
  for (size_t i = 0; i < listed; ++i) text += parts[i];
  text += kRule;
  return text;
}

}  // namespace ish32
