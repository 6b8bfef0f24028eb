// ISH texts in mails and mailboxes: attached or in the body, in base64,
// uuencode, quoted-printable or 7bit, in every charset the mailers used,
// forwarded as an attachment, in an mbox; each in every coding, intact and
// with lost, swapped and garbled lines, read from a file and from a stream.
#include <gtest/gtest.h>

#include <unistd.h>

#include "codec_test_support.h"
#include "forms_support.h"
#include "inputs.h"

namespace ish32::test {
namespace {

using forms::Lines;
using forms::MailForm;

constexpr Coding kCodings[] = {Coding::Jis7, Coding::Jis8, Coding::ShiftJis, Coding::NonKana};

const char* codingName(Coding c) {
  switch (c) {
    case Coding::Jis7: return "Jis7";
    case Coding::Jis8: return "Jis8";
    case Coding::ShiftJis: return "ShiftJis";
    case Coding::NonKana: return "NonKana";
  }
  return "?";
}

// A text of two blocks without title lines: 0 the opening title, 1-3 the
// header copies, then each block's data lines, V and D.
struct Text {
  Coding coding;
  Bytes data;
  Lines lines;
  explicit Text(Coding c) : coding(c), data(xorshift(0xA11 + static_cast<uint32_t>(c), 8000)) {
    EncodeParams p;
    p.coding = c;
    p.titleInterval = 0;
    lines = linesOf(encodeBytes(data, "f.bin", p));
  }
  size_t line(unsigned b, unsigned j) const { return 4 + size_t{b} * (modeParams(coding).P + 2) + (j - 1); }
};

// Two lines lost in block 0, two neighbours swapped in block 1.
void lostAndSwapped(Text& t) {
  std::swap(t.lines[t.line(1, 2)], t.lines[t.line(1, 3)]);
  t.lines.erase(t.lines.begin() + static_cast<long>(t.line(0, 7)));
  t.lines.erase(t.lines.begin() + static_cast<long>(t.line(0, 3)));
}

struct Case {
  std::string name;
  const MailForm* form;
  Coding coding;
  bool damaged;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> allCases() {
  std::vector<Case> out;
  for (const MailForm& f : forms::mailForms())
    for (Coding c : kCodings)
      for (bool d : {false, true})
        out.push_back({f.name + "_" + codingName(c) + (d ? "_LostAndSwapped" : ""), &f, c, d});
  return out;
}

class MailTest : public testing::TestWithParam<Case> {
 protected:
  std::string writeTemp(const Bytes& b) {
    char name[] = "/tmp/ish32-mail-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    close(fd);
    return name;
  }
};

TEST_P(MailTest, RestoresWhatTheMailCarries) {
  const Case& c = GetParam();
  Text t(c.coding);
  if (c.damaged) lostAndSwapped(t);
  const Bytes mail = c.form->make(t.lines);
  ASSERT_FALSE(mail.empty());
  EXPECT_TRUE(sniffInput(mail.data(), std::min(mail.size(), kSniffBytes)).mail);
  const std::string path = writeTemp(mail);
  DecodeOptions o;
  o.mailFields = true;
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "from a stream" : "from a file");
    Result status;
    const auto files = stream ? decodeBytes(mail, &status, o) : decodeFile(path, &status, o);
    ASSERT_EQ(status.status, Status::Ok);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].info.localName(), "f.bin");
    EXPECT_EQ(files[0].result.outcome, c.damaged ? Outcome::Repaired : Outcome::Ok);
    EXPECT_EQ(files[0].result.repairedRecords, c.damaged ? 2u : 0u);
    EXPECT_TRUE(files[0].data == t.data);
    EXPECT_EQ(files[0].info.mailSubject, forms::kMailSubject);
    EXPECT_EQ(files[0].info.mailDate, forms::kMailDate);
  }
  // not asked for, not looked for
  const auto plain = decodeFile(path);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_TRUE(plain[0].info.mailSubject.empty());
  unlink(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Mails, MailTest, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

// Beyond repair inside an attachment: no file, as anywhere.
TEST(Mail, ThreeLostInABlockOfAnAttachmentFail) {
  Text t(Coding::ShiftJis);
  for (unsigned j : {6u, 5u, 4u}) t.lines.erase(t.lines.begin() + static_cast<long>(t.line(0, j)));
  const auto files = decodeBytes(forms::mailForms()[0].make(t.lines));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].result.outcome, Outcome::Damaged);
}

// A mail read from a stream is kept in a temporary file for its parts: where
// none can be made, the call says the input could not be read, never that
// it held nothing.
TEST(Mail, AStreamWhoseCopyCannotBeMadeIsAReadError) {
  Text t(Coding::Jis8);
  const Bytes mail = forms::mailForms()[0].make(t.lines);
  const char* old = getenv("TMPDIR");
  const std::string keep = old ? old : "";
  setenv("TMPDIR", "/nonexistent/ish32", 1);
  Result status;
  const auto files = decodeBytes(mail, &status);
  if (old) setenv("TMPDIR", keep.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ(status.status, Status::ReadError);
  EXPECT_NE(status.sysErrno, 0);
  EXPECT_TRUE(files.empty());
}

// A mailbox whose mails carry texts as they stand and as attachments: each
// file once, under its own mail.
TEST(Mail, AMailboxNamesTheMailOfEachText) {
  Text a(Coding::Jis7), b(Coding::Jis8), c(Coding::NonKana);
  const std::string mbox = forms::runPython(R"(from email.message import EmailMessage
texts = b.split(b"\0")
def mail(subject, day):
    m = EmailMessage()
    m["From"] = "hanako@example.jp"
    m["Subject"] = subject
    m["Date"] = "Mon, %02d May 2024 07:30:00 +0900" % day
    return m
one = mail("一通目", 6)
one.set_content(texts[0].decode(), cte="7bit")
two = mail("二通目 =?", 7)
two.set_content("添付です。\n")
two.add_attachment(texts[1], maintype="application", subtype="octet-stream", filename="b.ish")
three = mail("三通目", 8)
three.set_content("こちらも。\n" + texts[0].decode(), cte="8bit")
three.add_attachment(texts[2], maintype="application", subtype="octet-stream", filename="c.ish")
out = b""
for m in (one, two, three):
    out += b"From hanako@example.jp Mon May  6 07:30:00 2024\n" + m.as_bytes() + b"\n"
sys.stdout.buffer.write(out)
)",
                                                 forms::joined(a.lines) + std::string(1, '\0') + forms::joined(b.lines) +
                                                     std::string(1, '\0') + forms::joined(c.lines));
  DecodeOptions o;
  o.mailFields = true;
  const auto files = decodeBytes(Bytes(mbox.begin(), mbox.end()), nullptr, o);
  // as they stand first (the first and third mails' bodies), then the attachments in order
  ASSERT_EQ(files.size(), 4u);
  const struct {
    const Text* text;
    const char* subject;
    const char* date;
  } kWant[] = {{&a, "一通目", "2024-05-06T07:30:00+09:00"},
               {&a, "三通目", "2024-05-08T07:30:00+09:00"},
               {&b, "二通目 =?", "2024-05-07T07:30:00+09:00"},
               {&c, "三通目", "2024-05-08T07:30:00+09:00"}};
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(files[i].result.outcome, Outcome::Ok);
    EXPECT_TRUE(files[i].data == kWant[i].text->data);
    EXPECT_EQ(files[i].info.mailSubject, kWant[i].subject);
    EXPECT_EQ(files[i].info.mailDate, kWant[i].date);
  }
}

// What is no mail is read as it was: a text that begins with header-like
// lines of its own, a log, a text in UTF-16.
TEST(Mail, TellsAMailFromItsFirstBytes) {
  struct Case {
    std::string head;
    bool mail, mbox;
    InputKind::Text text;
  };
  const Case kCases[] = {
      {"From: a@b\r\nSubject: x\r\n\r\nbody", true, false, InputKind::Text::Bytes},
      {"Received: from x\n\tby y\nDate: Mon, 6 May 2024\n\n", true, false, InputKind::Text::Bytes},
      {"From a@b Mon May  6 07:30:00 2024\nFrom: a@b\nSubject: x\n\n", true, true, InputKind::Text::Bytes},
      {"Path: news!a\nNewsgroups: fj.binaries\n\n", true, false, InputKind::Text::Bytes},
      {"Subject: x\n", false, false, InputKind::Text::Bytes},                 // one field alone
      {"X-Note: a\nX-Other: b\n\n", false, false, InputKind::Text::Bytes},   // no field of a mail
      {"Subject: x\nthis is prose\n", false, false, InputKind::Text::Bytes},
      {"From the log of May 6\nFrom: x\n", false, false, InputKind::Text::Bytes},
      {"<<< f.bin for UNIX ( use jis7 ish ) >>>\n", false, false, InputKind::Text::Bytes},
      {std::string("\xFF\xFE<\0<\0", 6), false, false, InputKind::Text::Utf16Le},
      {std::string("\xFE\xFF\0<\0<", 6), false, false, InputKind::Text::Utf16Be},
      {std::string("<\0<\0<\0 \0f\0.\0b\0i\0n\0\n\0", 20), false, false, InputKind::Text::Utf16Le},
      {std::string("\0<\0<\0<\0 \0f\0.\0b\0i\0n\0\n", 20), false, false, InputKind::Text::Utf16Be},
      {std::string("\x01\0\x02\0\x03\0\x04\0\x05\0\x06\0\x07\0\x08\0", 16), false, false, InputKind::Text::Bytes},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.head));
    const InputKind k = sniffInput(reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size());
    EXPECT_EQ(k.mail, c.mail);
    EXPECT_EQ(k.mbox, c.mbox);
    EXPECT_EQ(k.text, c.text);
  }
}

TEST(Mail, FindsTheFieldsOfPartsThatNeedTheMailReader) {
  struct Case {
    std::string text;
    bool binary;
  };
  const Case kCases[] = {
      {"Content-Transfer-Encoding: base64\r\n", true},
      {"content-transfer-encoding:BASE64\n", true},
      {"CONTENT-TRANSFER-ENCODING: X-UUENCODE\n", true},
      {"Content-Transfer-Encoding:\tuuencode\n", true},
      {"Content-Transfer-Encoding: quoted-printable\n", false},  // read as a line form
      {"Content-Transfer-Encoding: 7bit\n", false},
      {"the transfer-encoding of base64 text", false},
      {"Content-Transfer-Encodin", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(namesBinaryEncoding(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()), c.binary);
  }
}

}  // namespace
}  // namespace ish32::test
