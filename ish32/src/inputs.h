// What an input is, told from its first bytes, and the readers that give it
// to the scanner in a form the scanner reads: a text in UTF-16 as UTF-8; a
// mail or a mailbox as it stands, watched for parts in base64 or uuencode
// (which no line form reads) and, when the input cannot be read again,
// kept in a file for the mail reader.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec.h"

namespace ish32 {

struct InputKind {
  enum class Text : uint8_t { Bytes, Utf16Le, Utf16Be } text = Text::Bytes;
  bool bom = false;   // a UTF-16 byte-order mark
  bool mail = false;  // an RFC 5322 message, or a mailbox
  bool mbox = false;  // a mailbox of "From " lines
};

// The bytes to look at: what one first read gives.
constexpr size_t kSniffBytes = 4096;
InputKind sniffInput(const uint8_t* p, size_t n);

// The decoded parts of a mail a line form cannot read: a field that names
// base64 or uuencode as a transfer encoding.
bool namesBinaryEncoding(const uint8_t* p, size_t n);

// What a reader of the input has learnt on the way (it may be called on a
// thread of the scanner's own; read once the scan is over).
struct InputWatch {
  std::atomic<uint64_t> raw{0};  // input bytes read
  std::atomic<bool> encodedParts{false};  // a transfer encoding that needs the mail reader
  int spoolFd = -1;              // the input kept for the mail reader, or -1
  std::atomic<int> spoolError{0};  // why it could not be made or written (errno)
  ~InputWatch();
};

// `head` first (what the sniff read), then the rest of in.
Reader withHead(std::vector<uint8_t> head, Reader in);
// UTF-16 (its byte-order mark left out) as UTF-8; a lone surrogate becomes U+FFFD.
Reader utf16AsUtf8(Reader in, bool bigEndian, std::shared_ptr<InputWatch> watch);
// A mail as it stands; each read looked at for encoded parts and, with
// spool, kept in an unnamed temporary file as well.
Reader watchedMail(Reader in, std::shared_ptr<InputWatch> watch, bool spool);

}  // namespace ish32
