// What `ish32 --list` prints: a table for people, JSON for programs.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace ish32tool {

// One file of a text, as the library told it (strings in the locale's
// character set).
struct ListedFile {
  std::string name;        // the name it restores under
  std::string headerName;  // 8.3, as in the header
  std::string longName;    // "" when the text gives none
  uint64_t size = 0;
  std::optional<int64_t> mtime;
  std::string system;  // "UNIX", ...
  std::string coding;  // "jis7", ...
  unsigned volumes = 1;
  unsigned volume = 0;            // v: the text holds volume v of the set, not all of them
  std::vector<uint32_t> missing;  // then the volumes it does not hold
  int state = 0;  // ISH32_STATE_*
  unsigned repairedRecords = 0;
  // the mail it came in: its Subject and Date; both empty outside a mail
  std::string mailSubject, mailDate;
};

const char* stateWord(int state);  // "intact", "repairable", "damaged"

// The column heads and one line per file, names last.
std::string tableHead();
std::string tableLine(const ListedFile& f);
// The sets of volumes listed from inputs that hold them in part, each once
// as a whole file (its state the worst of its volumes), and the volumes in
// none of the inputs (a damaged copy brings none).
struct SetAcross {
  ListedFile whole;
  std::vector<uint32_t> missing;
};
std::vector<SetAcross> setsAcross(const std::vector<ListedFile>& parts);
// The line above the files of one mail: "mail: SUBJECT (DATE)".
std::string mailLine(const ListedFile& f);

// One input's object of the JSON array: {"source": ..., "files": [...]},
// with "error" when the input could not be listed. Strings are taken from
// `charset` into UTF-8 (bytes that do not convert become U+FFFD).
std::string jsonSource(const std::string& source, const std::vector<ListedFile>& files,
                       const std::optional<std::string>& errorUtf8, const std::string& charset);

// A JSON string (quotes included) of UTF-8 text; invalid bytes become U+FFFD.
std::string jsonString(const std::string& utf8);

// Local time with its offset: 2024-05-06T07:08:10+09:00.
std::string isoTime(int64_t t);

}  // namespace ish32tool
