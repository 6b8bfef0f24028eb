/*
 * Tells what kind of text an input is from its first bytes, and wraps a Reader in another that
 * changes or watches what passes through. sniffInput judges the bytes it is given, withHead puts
 * bytes in front of a reader, utf16AsUtf8 converts on the way, and watchedMail passes bytes on
 * unchanged while it scans and copies them. The last two report through an InputWatch shared with
 * the caller. Each wrapper holds its position behind a shared_ptr, so copies of the returned
 * callable go on from one common place.
 */
#include "inputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// The byte tests in the processor's widest form that needs no check at run
// time: bytescan.h, or x86/bytescan.h on x86-64 (the build names the one).
#include ISH32_BYTESCAN

namespace ish32 {

namespace {

inline uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c | 0x20) : c; }

// Only p is folded to lower case, so s must be given in lower case.
bool startsNoCase(const uint8_t* p, size_t n, std::string_view s) {
  if (n < s.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (lower(p[i]) != static_cast<uint8_t>(s[i])) return false;
  return true;
}

// Mostly ASCII, one byte in each pair zero: UTF-16 whose byte-order mark is gone.
bool plainlyUtf16(const uint8_t* p, size_t n, bool bigEndian) {
  size_t pairs = 0, ascii = 0;
  for (size_t i = 0; i + 1 < n && pairs < 256; i += 2, ++pairs) {
    const uint8_t lo = bigEndian ? p[i + 1] : p[i], hi = bigEndian ? p[i] : p[i + 1];
    if (hi == 0 && (lo == '\t' || lo == '\n' || lo == '\r' || (lo >= 0x20 && lo < 0x7F))) ++ascii;
    // A zero unit is no text, so data with a pair of zero bytes is turned down at once.
    if (lo == 0 && hi == 0) return false;
  }
  // Needs 16 bytes at least, and three quarters of the pairs ASCII: 6 of 8 pass, 5 do not.
  return pairs >= 8 && ascii * 4 >= pairs * 3;
}

// A header field's name and colon: printable ASCII but the colon, no blank.
size_t fieldName(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n && i < 77 && p[i] > 0x20 && p[i] < 0x7F && p[i] != ':') ++i;
  // 0 means no field: an empty name, no colon within the line, or more than 77 characters before
  // it.
  return i > 0 && i < n && p[i] == ':' ? i : 0;
}

// The header block at p: every line a field or the continuation of one, up
// to an empty line (or the bytes looked at), and a field a mail has.
bool mailHeaders(const uint8_t* p, size_t n) {
  static constexpr std::string_view kFields[] = {
      "from",         "to",          "subject",     "date",     "message-id", "mime-version", "received",
      "return-path",  "delivered-to", "reply-to",   "cc",       "sender",     "content-type", "newsgroups",
      "path",         "x-mailer",    "references",  "in-reply-to"};
  size_t fields = 0;
  bool known = false;
  for (size_t i = 0; i < n;) {
    // A null e means the last line is cut off by the end of the bytes looked at.
    const uint8_t* e = static_cast<const uint8_t*>(std::memchr(p + i, '\n', n - i));
    const size_t len = (e ? static_cast<size_t>(e - p) : n) - i;
    const size_t body = len && p[i + len - 1] == '\r' ? len - 1 : len;
    if (body == 0) break;  // the end of the header block
    if (p[i] == ' ' || p[i] == '\t') {
      if (fields == 0) return false;
    } else if (const size_t k = fieldName(p + i, body)) {
      ++fields;
      // The lengths must agree too, or a name that merely begins like a known one would count.
      for (std::string_view f : kFields)
        if (k == f.size() && startsNoCase(p + i, k, f)) known = true;
    } else if (e) {
      // Only a whole line can disprove a header block; a cut one may still lack its colon.
      return false;
    }
    if (!e) break;
    i += len + 1;
  }
  return fields >= 2 && known;
}

}  // namespace

// The UTF-16 tests come first, as the mail tests compare single bytes and would trip over the zero
// halves. Input that matches nothing keeps the defaults of InputKind.
InputKind sniffInput(const uint8_t* p, size_t n) {
  InputKind k;
  if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
    k.text = p[0] == 0xFF ? InputKind::Text::Utf16Le : InputKind::Text::Utf16Be;
    k.bom = true;
    return k;
  }
  if (plainlyUtf16(p, n, false)) {
    k.text = InputKind::Text::Utf16Le;
    return k;
  }
  if (plainlyUtf16(p, n, true)) {
    k.text = InputKind::Text::Utf16Be;
    return k;
  }
  if (n > 5 && std::memcmp(p, "From ", 5) == 0) {
    const uint8_t* e = static_cast<const uint8_t*>(std::memchr(p, '\n', n));
    // The "From " line has a blank before any colon and is no field, so the header test starts on
    // the line after it. Without a newline both flags are false.
    k.mbox = k.mail = e && mailHeaders(e + 1, n - static_cast<size_t>(e + 1 - p));
    return k;
  }
  k.mail = mailHeaders(p, n);
  return k;
}

bool namesBinaryEncoding(const uint8_t* p, size_t n) {
  static constexpr std::string_view kName = "transfer-encoding";
  // its first and last letters together, any case, then the rest
  for (size_t i = 0; (i = bytescan::pairAt(p, n, i, 't', 'g', kName.size() - 1)) < n; ++i) {
    if (!startsNoCase(p + i, n - i, kName)) continue;
    const uint8_t* v = p + i + kName.size();
    const uint8_t* end = p + n;
    if (v < end && *v == ':') ++v;
    while (v < end && (*v == ' ' || *v == '\t')) ++v;
    const size_t rest = static_cast<size_t>(end - v);
    // These are prefix tests, so whatever follows the value does not matter; a value cut short by
    // the end of the bytes is not found.
    if (startsNoCase(v, rest, "base64") || startsNoCase(v, rest, "x-uue") || startsNoCase(v, rest, "uue")) return true;
  }
  return false;
}

InputWatch::~InputWatch() {
  if (spoolFd >= 0) close(spoolFd);
}

Reader withHead(std::vector<uint8_t> head, Reader in) {
  auto h = std::make_shared<std::vector<uint8_t>>(std::move(head));
  auto at = std::make_shared<size_t>(0);
  return [h, at, in = std::move(in)](uint8_t* buf, size_t n) -> long {
    if (*at < h->size()) {
      // A call never mixes the head with the reader behind it, so it may return less than n where
      // they meet.
      const size_t k = std::min(n, h->size() - *at);
      std::memcpy(buf, h->data() + *at, k);
      *at += k;
      return static_cast<long>(k);
    }
    return in(buf, n);
  };
}

Reader utf16AsUtf8(Reader in, bool bigEndian, std::shared_ptr<InputWatch> watch) {
  struct State {
    std::vector<uint8_t> raw = std::vector<uint8_t>(64 << 10);
    size_t have = 0;      // bytes in raw not yet converted (an odd byte, a high surrogate)
    std::vector<uint8_t> out;
    size_t outAt = 0;
    bool eof = false;
  };
  auto st = std::make_shared<State>();
  return [st, in = std::move(in), bigEndian, watch](uint8_t* buf, size_t n) -> long {
    State& s = *st;
    // A read may yield no character, such as a single byte; returning 0 then would look like the
    // end, so it reads on.
    while (s.outAt == s.out.size()) {
      if (s.eof) return 0;
      // At most 3 bytes are left over from the round before, so there is always room to read into.
      const long r = in(s.raw.data() + s.have, s.raw.size() - s.have);
      if (r < 0) return r;
      if (r == 0) s.eof = true;
      watch->raw += static_cast<uint64_t>(r);
      s.have += static_cast<size_t>(r);
      s.out.clear();
      s.outAt = 0;
      size_t i = 0;
      auto unit = [&](size_t k) {
        return static_cast<uint32_t>(bigEndian ? s.raw[k] << 8 | s.raw[k + 1] : s.raw[k + 1] << 8 | s.raw[k]);
      };
      auto put = [&](uint32_t cp) {
        if (cp < 0x80) {
          s.out.push_back(static_cast<uint8_t>(cp));
        } else if (cp < 0x800) {
          s.out.insert(s.out.end(), {static_cast<uint8_t>(0xC0 | cp >> 6), static_cast<uint8_t>(0x80 | (cp & 0x3F))});
        } else if (cp < 0x10000) {
          s.out.insert(s.out.end(), {static_cast<uint8_t>(0xE0 | cp >> 12), static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F)),
                                     static_cast<uint8_t>(0x80 | (cp & 0x3F))});
        } else {
          s.out.insert(s.out.end(), {static_cast<uint8_t>(0xF0 | cp >> 18), static_cast<uint8_t>(0x80 | (cp >> 12 & 0x3F)),
                                     static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F)),
                                     static_cast<uint8_t>(0x80 | (cp & 0x3F))});
        }
      };
      while (i + 1 < s.have) {
        const uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00) {
          if (i + 3 >= s.have && !s.eof) break;  // its pair comes with the next read
          const uint32_t v = i + 3 < s.have ? unit(i + 2) : 0;
          if (v >= 0xDC00 && v < 0xE000) {
            // For example D83D DE00 gives 10000 + F400 + 200 = 1F600 (hex), four bytes in UTF-8.
            put(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
            i += 4;
            continue;
          }
          // Only the lone high surrogate is used up; the unit after it is looked at afresh.
          put(0xFFFD);
        } else {
          put(u >= 0xDC00 && u < 0xE000 ? 0xFFFD : u);
        }
        i += 2;
      }
      // It is dropped without a replacement character.
      if (s.eof && i < s.have) i = s.have;  // an odd byte at the end
      std::memmove(s.raw.data(), s.raw.data() + i, s.have - i);
      s.have -= i;
    }
    const size_t k = std::min(n, s.out.size() - s.outAt);
    std::memcpy(buf, s.out.data() + s.outAt, k);
    s.outAt += k;
    return static_cast<long>(k);
  };
}

namespace {
int unnamedTempFile() {
  const char* t = std::getenv("TMPDIR");
  const std::string dir = t && *t ? t : "/tmp";
#ifdef O_TMPFILE
  // Where the system or the directory does not support this, the open fails and the named file
  // below is tried.
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string name = dir + "/.ish32-mail-XXXXXX";
  const int f = mkostemp(name.data(), O_CLOEXEC);
  // Unlinked at once, so the file lasts only as long as its descriptor. On failure nothing is
  // called that could change errno.
  if (f >= 0) unlink(name.c_str());
  return f;
}
}  // namespace

// Spool trouble goes to spoolError only; the mail itself is still handed on.
Reader watchedMail(Reader in, std::shared_ptr<InputWatch> watch, bool spool) {
  struct State {
    uint8_t carry[64] = {};  // the end of the last read: a name cut by a read
    size_t carried = 0;
  };
  auto st = std::make_shared<State>();
  if (spool) {
    watch->spoolFd = unnamedTempFile();
    if (watch->spoolFd < 0) watch->spoolError = errno;
  }
  return [st, in = std::move(in), watch](uint8_t* buf, size_t n) -> long {
    const long r = in(buf, n);
    if (r <= 0) return r;
    const size_t k = static_cast<size_t>(r);
    watch->raw += k;
    State& s = *st;
    if (!watch->encodedParts.load(std::memory_order_relaxed)) {
      // Up to 64 bytes of the reads before and 64 of this one: "Transfer-Enc" at the end of one
      // read and "oding: base64" at the start of the next are seen together.
      uint8_t edge[128];
      const size_t take = std::min<size_t>(k, 64);
      std::memcpy(edge, s.carry, s.carried);
      std::memcpy(edge + s.carried, buf, take);
      if (namesBinaryEncoding(edge, s.carried + take) || namesBinaryEncoding(buf, k)) watch->encodedParts = true;
      const size_t keep = std::min<size_t>(k, sizeof s.carry);
      if (keep == sizeof s.carry) {
        std::memcpy(s.carry, buf + k - keep, keep);
        s.carried = keep;
      } else {
        // A short read keeps part of the old carry: with 60 carried and 10 read, the last 54 move
        // to the front and the 10 follow, 64 in all.
        const size_t old = std::min(s.carried, sizeof s.carry - keep);
        std::memmove(s.carry, s.carry + s.carried - old, old);
        std::memcpy(s.carry + old, buf, keep);
        s.carried = old + keep;
      }
    }
    if (watch->spoolFd >= 0 && !watch->spoolError) {
      for (size_t done = 0; done < k;) {
        const ssize_t w = write(watch->spoolFd, buf + done, k - done);
        if (w < 0) {
          if (errno == EINTR) continue;
          // Ends the spooling for good, since later bytes would leave a gap; the spool is complete
          // only while spoolError is 0.
          watch->spoolError = errno;
          break;
        }
        done += static_cast<size_t>(w);
      }
    }
    return r;
  };
}

}  // namespace ish32
