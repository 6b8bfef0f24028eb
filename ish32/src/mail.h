// Mails and mailboxes through the mail reader, the library's own module over
// GMime (mailmodule.h), loaded at the first input that is a mail: most jobs
// never load it, nor the libraries under it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "codec.h"

namespace ish32 {

struct MailPartInfo {
  std::string subject, date;  // of its mail (UTF-8); empty when it has none
  std::string charset;        // the part's, as written ("" for none)
  uint64_t start = 0, end = 0;  // where its content lies in the input
};

class MailReader {
 public:
  // The module, loaded once; null when it (or GMime) cannot be loaded.
  // It is looked for in ISH32_MAIL_MODULE when that is set ("" for none),
  // else as ish32/libish32-mail.so beside the library, or in ../lib/ish32.
  static const MailReader* get();

  // Each part in base64 or uuencode of the mail (mbox: every mail) in the
  // file fd names, up to end, its decoded content read through the reader
  // given; `each` answers false to stop. False when the input is no mail.
  bool parts(int fd, uint64_t end, bool mbox,
             const std::function<bool(const MailPartInfo&, const Reader&)>& each) const;
  // The Subject and Date of the mail that holds offset `at` of the file.
  bool mailAt(int fd, uint64_t at, bool mbox, std::string& subject, std::string& date) const;

 private:
  void* parts_ = nullptr;
  void* headers_ = nullptr;
};

// The start of the mail of a mailbox that holds offset at: its "From " line
// (the first line of the file, or one after a line end), or 0.
uint64_t mailStartBefore(int fd, uint64_t at);

}  // namespace ish32
