/*
 * Turns records of listed files into the lines of a table or into JSON, and works out which
 * volumes of a split file several inputs hold between them. It prints nothing itself: each
 * function returns a string or a list for the caller to write. For JSON, strings in the locale's
 * character set pass through toUtf8 and then jsonString, which checks every sequence with
 * utf8Length, so the output is valid UTF-8 whatever the names hold. The whole files that
 * setsAcross builds are ListedFile records again, with volume 0, so tableLine can show them like
 * any other.
 */
#include "listing.h"

#include <algorithm>
#include <cstdio>

#include "ansi.h"

namespace ish32tool {

namespace {

// The length of the UTF-8 sequence at s[i], or 0 when it is not a valid one.
size_t utf8Length(const std::string& s, size_t i) {
  // Where char is signed, bytes from 0x80 up would be negative and pass the test for ASCII below.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  // The high bits of the first byte tell the length: 0xE3 is 1110 0011 in binary, so three bytes.
  // A continuation byte (0x80 to 0xBF) cannot start a sequence and gives 0.
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  // The size is checked before any later byte is read, so a sequence cut off by the end of the
  // string counts as invalid. 0xC0 and 0xC1 could only begin overlong forms of ASCII.
  if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2)) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  // no overlong forms, surrogates or values past U+10FFFF
  if (n == 3 && ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0))) return 0;
  // F4 8F BF BF is U+10FFFF, the last code point; F4 90 would already begin U+110000.
  if (n == 4 && ((c == 0xF0 && b(i + 1) < 0x90) || c > 0xF4 || (c == 0xF4 && b(i + 1) >= 0x90))) return 0;
  return n;
}

std::string toUtf8(const std::string& text, const std::string& charset) {
  std::string upper;
  // Folds ASCII letters by hand, so the result does not depend on the locale's own case rules.
  for (char c : charset) upper += char(c >= 'a' && c <= 'z' ? c - 32 : c);
  // Nothing is converted or checked here: bad bytes in text that is called UTF-8 stay in it until
  // jsonString replaces them.
  if (upper == "UTF-8" || upper == "UTF8") return text;
  // one byte that does not convert: a mark of our own, made U+FFFD by jsonString
  return ish32::convertText(text, charset.c_str(), "UTF-8", '\xFF');
}

}  // namespace

// Any state other than 0 or 1 reads as damaged. setsAcross relies on the same order, larger being
// worse, when it takes the maximum.
const char* stateWord(int state) {
  return state == 0 ? "intact" : state == 1 ? "repairable" : "damaged";
}

// The heads stand over the field widths in tableLine: 10 for the size, 19 for date and time, 16,
// 10 and 10 for the next three, with one blank between. Change both together.
std::string tableHead() {
  return "      Size Date       Time     System           Coding     State      Name\n";
}

std::string tableLine(const ListedFile& f) {
  // Stays as it is when the text gives no time or the time cannot be converted; it is 19
  // characters, as wide as a real date and time, so the columns after it hold.
  char date[64] = "----/--/-- --:--:--";
  if (f.mtime) {
    struct tm tm{};
    const time_t t = time_t(*f.mtime);
    if (localtime_r(&t, &tm))
      std::snprintf(date, sizeof date, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
  // Only the columns of set width go through the buffer; the name is joined on as a string, so a
  // long one is not cut.
  char head[160];
  std::snprintf(head, sizeof head, "%10llu %s %-16s %-10s %-10s ", static_cast<unsigned long long>(f.size), date,
                f.system.c_str(), f.coding.c_str(), stateWord(f.state));
  if (f.volume) return head + f.name + " (volume " + std::to_string(f.volume) + " of " + std::to_string(f.volumes) + ")\n";
  return head + f.name + "\n";
}

// Takes the first part not yet used, gathers every later part of the same set, and notes which
// volume numbers turned up. With volumes 1 and 3 of 4 from one input and 2 from another, the
// result is one entry with missing = {4}. Sets come out in the order their first part was listed.
std::vector<SetAcross> setsAcross(const std::vector<ListedFile>& parts) {
  std::vector<SetAcross> out;
  std::vector<bool> done(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    if (done[i]) continue;
    const ListedFile& a = parts[i];
    // Indexed by volume number, which starts at 1; slot 0 is not looked at when the missing ones
    // are collected.
    std::vector<bool> in(a.volumes + 1);
    ListedFile whole = a;
    whole.volume = 0;
    whole.missing.clear();
    whole.repairedRecords = 0;
    for (size_t k = i; k < parts.size(); ++k) {
      const ListedFile& b = parts[k];
      // Parts belong together only when name, size, number of volumes and time all agree. One that
      // differs stays unmarked and starts a set of its own later.
      if (b.name != a.name || b.size != a.size || b.volumes != a.volumes || b.mtime != a.mtime) continue;
      // Marked before the damage test, so a damaged copy is used up with its set and does not come
      // back as a second one.
      done[k] = true;
      if (b.state == 2 || b.volume > a.volumes) continue;  // a damaged copy brings nothing
      // A volume found in several inputs counts once, with the first usable copy: copies with 3
      // and 5 rebuilt records add 3, not 8.
      if (!in[b.volume]) whole.repairedRecords += b.repairedRecords;
      in[b.volume] = true;
      whole.state = std::max(whole.state, b.state);
    }
    SetAcross set{std::move(whole), {}};
    for (unsigned v = 1; v <= a.volumes; ++v)
      if (!in[v]) set.missing.push_back(v);
    out.push_back(std::move(set));
  }
  return out;
}

std::string mailLine(const ListedFile& f) {
  std::string line = "mail: " + f.mailSubject;
  // The blank before the parenthesis is left out without a subject, since the prefix already ends
  // in one.
  if (!f.mailDate.empty()) line += (f.mailSubject.empty() ? "(" : " (") + f.mailDate + ")";
  // one line, whatever the subject held
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return line + "\n";
}

// Gives an empty string when the time cannot be converted; jsonSource then writes an empty JSON
// string, while a file without a time gets null.
std::string isoTime(int64_t t) {
  struct tm tm{};
  const time_t tt = time_t(t);
  if (!localtime_r(&tt, &tm)) return "";
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  const long off = tm.tm_gmtoff;
  char zone[48];
  // The sign is written apart and the digits come from the absolute value, as division would give
  // the minutes a sign of their own. An offset of -12600 seconds gives 12600 / 3600 = 3 and 210 %
  // 60 = 30, so -03:30.
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", off < 0 ? '-' : '+', (off < 0 ? -off : off) / 3600,
                ((off < 0 ? -off : off) / 60) % 60);
  return std::string(buf) + zone;
}

std::string jsonString(const std::string& utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const size_t n = utf8Length(utf8, i);
    // Only one byte is skipped, so reading picks up again at the next possible start. For E3 81
    // followed by a quote, both bytes become U+FFFD and the quote is still seen and escaped.
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out.append(utf8, i, n);
    }
    i += n;
  }
  return out + "\"";
}

std::string jsonSource(const std::string& source, const std::vector<ListedFile>& files,
                       const std::optional<std::string>& errorUtf8, const std::string& charset) {
  // For strings in the locale's character set. The error text is UTF-8 already and goes to
  // jsonString directly, since a second conversion would garble it.
  auto str = [&](const std::string& local) { return jsonString(toUtf8(local, charset)); };
  std::string out = "{\"source\": " + str(source);
  if (errorUtf8) out += ", \"error\": " + jsonString(*errorUtf8);
  out += ", \"files\": [";
  for (size_t i = 0; i < files.size(); ++i) {
    const ListedFile& f = files[i];
    out += i ? ",\n  " : "\n  ";
    out += "{\"name\": " + str(f.name);
    out += ", \"header_name\": " + str(f.headerName);
    out += ", \"long_name\": " + (f.longName.empty() ? std::string("null") : str(f.longName));
    out += ", \"size\": " + std::to_string(f.size);
    out += ", \"time\": " + (f.mtime ? jsonString(isoTime(*f.mtime)) : std::string("null"));
    out += ", \"coding\": " + jsonString(f.coding);
    out += ", \"os\": " + jsonString(f.system);
    out += ", \"volumes\": " + std::to_string(f.volumes);
    // A volume of 0 means the entry is not a single volume of a set, and is written as null.
    out += ", \"volume\": " + (f.volume ? std::to_string(f.volume) : std::string("null"));
    out += ", \"missing\": [";
    for (size_t m = 0; m < f.missing.size(); ++m) out += (m ? ", " : "") + std::to_string(f.missing[m]);
    out += "]";
    out += ", \"state\": " + jsonString(stateWord(f.state));
    out += ", \"repaired_records\": " + std::to_string(f.repairedRecords);
    // The mail object is left out only when subject and date are both empty; with a subject alone,
    // the date is null.
    if (!f.mailSubject.empty() || !f.mailDate.empty())
      out += ", \"mail\": {\"subject\": " + str(f.mailSubject) +
             ", \"date\": " + (f.mailDate.empty() ? std::string("null") : str(f.mailDate)) + "}";
    out += "}";
  }
  // An empty list closes on the same line. No line end follows the object, and the array around
  // the objects is left to the caller.
  out += files.empty() ? "]}" : "\n]}";
  return out;
}

}  // namespace ish32tool
