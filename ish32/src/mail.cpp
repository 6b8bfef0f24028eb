/*
 * Connects the library to its mail module, which is found and loaded at run time.
 * MailReader::get() resolves the module's functions once, and parts() and mailAt() call them
 * through the stored pointers, giving each call a fresh descriptor. Parts come back through a C
 * callback that turns them into C++ types. For a mailbox, mailAt() first searches backwards for
 * the start of the mail.
 */
#include "mail.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "mailmodule.h"

namespace ish32 {

namespace {

// A descriptor of its own for the module: the same file, its own offset,
// so that the module's reading never moves the scanner's.
int ownDescriptor(int fd) {
  // Opening through /proc makes a new open file description; dup() would share the offset with fd.
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const int own = open(proc.c_str(), O_RDONLY | O_CLOEXEC);
  return own;
}

std::string folderOfThisLibrary() {
  Dl_info info{};
  // dladdr maps the address of a function in this library to the path it was loaded from. A path
  // with no slash gives ".".
  if (!dladdr(reinterpret_cast<void*>(&mailStartBefore), &info) || !info.dli_fname) return {};
  const std::string_view f = info.dli_fname;
  const size_t slash = f.rfind('/');
  return slash == std::string_view::npos ? std::string(".") : std::string(f.substr(0, slash));
}

}  // namespace

const MailReader* MailReader::get() {
  // A static initialiser runs once even with several threads. A failure is kept too: after a null
  // result no later call tries again.
  static const MailReader* const loaded = []() -> const MailReader* {
    std::vector<std::string> paths;
    // A set variable replaces the default paths altogether; set but empty, it leaves no path to
    // try.
    if (const char* e = std::getenv("ISH32_MAIL_MODULE")) {
      if (*e) paths.emplace_back(e);
    } else {
      const std::string dir = folderOfThisLibrary();
      paths = {dir + "/ish32/libish32-mail.so", dir + "/../lib/ish32/libish32-mail.so"};
    }
    for (const std::string& p : paths) {
      void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!h) continue;
      auto abi = reinterpret_cast<Ish32MailAbiFn>(dlsym(h, "ish32_mail_abi"));
      void* parts = dlsym(h, "ish32_mail_parts");
      void* headers = dlsym(h, "ish32_mail_headers");
      // A module with another ABI number or a missing function is closed and the next path is
      // tried.
      if (abi && abi() == ISH32_MAIL_ABI && parts && headers) {
        auto* r = new MailReader;  // for the life of the process, as the module
        r->parts_ = parts;
        r->headers_ = headers;
        return r;
      }
      dlclose(h);
    }
    return nullptr;
  }();
  return loaded;
}

namespace {
struct EachCall {
  const std::function<bool(const MailPartInfo&, const Reader&)>* each;
};
// Bridge from the module's C callback to the std::function behind user. The Reader keeps the
// module's handle and turns its negative results into -EIO.
int tellPart(const Ish32MailPart* part, Ish32MailRead read, void* handle, void* user) {
  MailPartInfo info;
  info.subject = part->subject;
  info.date = part->date;
  info.charset = part->charset;
  info.start = part->start;
  info.end = part->end;
  const Reader r = [read, handle](uint8_t* buf, size_t n) -> long {
    const long k = read(handle, buf, n);
    return k < 0 ? -EIO : k;
  };
  return (*static_cast<EachCall*>(user)->each)(info, r) ? 1 : 0;
}
}  // namespace

bool MailReader::parts(int fd, uint64_t end, bool mbox,
                       const std::function<bool(const MailPartInfo&, const Reader&)>& each) const {
  const int own = ownDescriptor(fd);
  if (own < 0) return false;
  EachCall call{&each};
  // The module closes own, so it must not be closed here. call lives on this stack frame and
  // serves only during the call.
  return reinterpret_cast<Ish32MailPartsFn>(parts_)(own, 0, end, mbox ? 1 : 0, &tellPart, &call) == 0;
}

bool MailReader::mailAt(int fd, uint64_t at, bool mbox, std::string& subject, std::string& date) const {
  const uint64_t start = mbox ? mailStartBefore(fd, at) : 0;
  const int own = ownDescriptor(fd);
  if (own < 0) return false;
  char s[1024], d[64];
  if (reinterpret_cast<Ish32MailHeadersFn>(headers_)(own, start, at, mbox ? 1 : 0, s, sizeof s, d, sizeof d) != 0)
    return false;
  subject = s;
  date = d;
  return true;
}

// Scans backwards for the nearest "From " that opens a line and lies wholly before at. A read that
// fails or gives nothing ends the search with 0.
uint64_t mailStartBefore(int fd, uint64_t at) {
  // backwards a block at a time; each block overlaps the next by the marker
  constexpr size_t kBlock = 64 << 10;
  std::vector<uint8_t> b(kBlock + 8);
  uint64_t end = at;
  while (end > 0) {
    const uint64_t from = end > kBlock ? end - kBlock : 0;
    // Reads up to 5 bytes past end, so a marker across the boundary is seen whole. With at =
    // 100000 the first block covers 34464 to 100000, the second 0 to 34469.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(end + 5, at) - from);
    const ssize_t got = pread(fd, b.data(), want, static_cast<off_t>(from));
    if (got <= 0) return 0;
    const size_t n = static_cast<size_t>(got);
    for (size_t i = n; i-- > 0;) {
      // The extra bytes only complete a marker; positions from end on were tried in the block
      // before.
      if (from + i >= end) continue;
      if (i + 5 > n || std::memcmp(&b[i], "From ", 5) != 0) continue;
      if (from + i == 0) return 0;
      if (i > 0 && b[i - 1] == '\n') return from + i;
      if (i == 0) {
        // the byte before lies in the next block back
        uint8_t c;
        if (pread(fd, &c, 1, static_cast<off_t>(from - 1)) == 1 && c == '\n') return from;
      }
    }
    end = from;
  }
  return 0;
}

}  // namespace ish32
