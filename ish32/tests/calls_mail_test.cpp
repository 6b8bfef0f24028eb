// Mails and mailboxes through the tool and the calls: each mail's texts
// listed under the mail, in the table and in JSON; restored by Ish(), by the
// tool from a file and from standard input; and without the mail reader,
// what the mail holds as it stands still restored and the reader's absence
// said, never a silent success.
#include <cstdio>
#include <set>

#include "calls_support.h"
#include "forms_support.h"

namespace ish32 {
namespace {

using namespace ish32::testing;
namespace forms = ish32::test::forms;

std::string asString(const test::Bytes& b) { return std::string(b.begin(), b.end()); }

// What a shell command prints (both streams), and its exit status.
std::pair<std::string, int> shell(const std::string& cmd) {
  FILE* f = popen((cmd + " 2>&1").c_str(), "r");
  if (!f) return {"cannot run", -1};
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  const int st = pclose(f);
  return {out, WIFEXITED(st) ? WEXITSTATUS(st) : -1};
}

const std::string kTool = ISH32_CLI_PATH;

struct Clean {
  test::Bytes data;
  forms::Lines lines;
  Clean(Coding c, const char* name, uint32_t seed) : data(test::xorshift(seed, 7000)) {
    EncodeParams p;
    p.coding = c;
    lines = test::linesOf(test::encodeBytes(data, name, p));
  }
};

// A mailbox of three mails: a text as it stands, one attached in base64, and
// one of each in the third.
std::string mailbox(const Clean& a, const Clean& b, const Clean& c) {
  return forms::runPython(R"(from email.message import EmailMessage
texts = b.split(b"\0")
def mail(subject, day):
    m = EmailMessage()
    m["From"] = "hanako@example.jp"
    m["Subject"] = subject
    m["Date"] = "Mon, %02d May 2024 07:30:00 +0900" % day
    return m
one = mail("一通目", 6)
one.set_content(texts[0].decode(), cte="7bit")
two = mail("二通目", 7)
two.set_content("添付です。\n")
two.add_attachment(texts[1], maintype="application", subtype="octet-stream", filename="b.ish")
three = mail("三通目", 8)
three.set_content(texts[0].decode(), cte="7bit")
three.add_attachment(texts[2], maintype="application", subtype="octet-stream", filename="c.ish")
out = b""
for m in (one, two, three):
    out += b"From hanako@example.jp Mon May  6 07:30:00 2024\n" + m.as_bytes() + b"\n"
sys.stdout.buffer.write(out)
)",
                          forms::joined(a.lines) + std::string(1, '\0') + forms::joined(b.lines) + std::string(1, '\0') +
                              forms::joined(c.lines));
}

class CallsMail : public CallsTest {};

TEST_F(CallsMail, TheToolListsEachMailAboveItsFiles) {
  const Clean a(Coding::Jis7, "a.bin", 1), b(Coding::Jis8, "b.bin", 2), c(Coding::ShiftJis, "c.bin", 3);
  writeFile(path("mbox"), mailbox(a, b, c));
  const auto [table, status] = shell(kTool + " -l '" + path("mbox") + "'");
  EXPECT_EQ(status, 0) << table;
  // the files as they stand first, then the attachments
  const std::vector<std::string> want = {"mail: 一通目 (2024-05-06T07:30:00+09:00)", "a.bin",
                                         "mail: 三通目 (2024-05-08T07:30:00+09:00)", "a.bin",
                                         "mail: 二通目 (2024-05-07T07:30:00+09:00)", "b.bin",
                                         "mail: 三通目 (2024-05-08T07:30:00+09:00)", "c.bin"};
  size_t at = table.find('\n');
  for (const std::string& w : want) {
    SCOPED_TRACE(w);
    const size_t e = table.find('\n', at + 1);
    ASSERT_NE(e, std::string::npos) << table;
    const std::string line = table.substr(at + 1, e - at - 1);
    if (w.starts_with("mail: ")) EXPECT_EQ(line, w);
    else EXPECT_TRUE(line.ends_with(" intact     " + w)) << line;
    at = e;
  }
  const auto [json, jstatus] = shell(kTool + " -l --format=json '" + path("mbox") + "'");
  EXPECT_EQ(jstatus, 0);
  EXPECT_NE(json.find("\"name\": \"b.bin\", \"header_name\": \"b.bin\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"repaired_records\": 0, \"mail\": {\"subject\": \"二通目\", \"date\": "
                      "\"2024-05-07T07:30:00+09:00\"}}"),
            std::string::npos)
      << json;
  // from standard input, the same
  const auto [piped, pstatus] = shell("cat '" + path("mbox") + "' | " + kTool + " -l -");
  EXPECT_EQ(pstatus, 0);
  EXPECT_EQ(piped, table);
}

TEST_F(CallsMail, EveryMailFormRestoresThroughIshAndTheTool) {
  for (Coding c : {Coding::Jis8, Coding::NonKana}) {
    const Clean clean(c, "forms.dat", 0x3A + static_cast<uint32_t>(c));
    for (const forms::MailForm& f : forms::mailForms()) {
      SCOPED_TRACE(f.name + " " + std::string(codingTitleWord(c)));
      writeFile(path("mail.eml"), asString(f.make(clean.lines)));
      std::string out = mkdirIn("out");
      ASSERT_EQ(Ish(0, (path("mail.eml") + " /f=" + out + " /q").c_str()), ISH32_OK);
      EXPECT_EQ(readFile(out + "/forms.dat"), asString(clean.data));
      removeTree(out);
      out = mkdirIn("out");
      const auto [said, status] = shell("cat '" + path("mail.eml") + "' | " + kTool + " -x -q -o '" + out + "' -");
      EXPECT_EQ(status, 0) << said;
      EXPECT_EQ(readFile(out + "/forms.dat"), asString(clean.data));
      removeTree(out);
    }
  }
}

// The mail reader missing: the attachment is not read, and the result says
// why; a text the mail holds as it stands restores all the same.
TEST_F(CallsMail, WithoutTheMailReaderTheResultSaysSo) {
  const Clean a(Coding::Jis7, "a.bin", 7), b(Coding::Jis8, "b.bin", 8), c(Coding::NonKana, "c.bin", 9);
  writeFile(path("mbox"), mailbox(a, b, c));
  writeFile(path("plain.eml"), asString(forms::mailForms()[4].make(a.lines)));  // a 7bit body alone
  ASSERT_EQ(forms::mailForms()[4].name, "BodyInIso2022Jp7bit");
  const std::string none = "ISH32_MAIL_MODULE=" + path("missing.so") + " LANG=C ";
  struct Case {
    std::string input;
    int status;
    std::set<std::string> restored;
    bool told;
  };
  const Case kCases[] = {
      {"mbox", 2, {"a.bin"}, true},
      {"plain.eml", 0, {"a.bin"}, false},  // nothing for the reader to do
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.input);
    const std::string out = mkdirIn("out");
    const auto [said, status] = shell(none + kTool + " -x -o '" + out + "' '" + path(k.input) + "'");
    EXPECT_EQ(status, k.status) << said;
    EXPECT_EQ(said.find("mail reader") != std::string::npos, k.told) << said;
    EXPECT_EQ(entriesOf(out), k.restored);
    EXPECT_EQ(readFile(out + "/a.bin"), asString(a.data));
    removeTree(out);
    const auto [listed, lstatus] = shell(none + kTool + " -l '" + path(k.input) + "'");
    EXPECT_EQ(lstatus, k.status) << listed;
    EXPECT_EQ(listed.find("mail reader") != std::string::npos, k.told) << listed;
  }
}

}  // namespace
}  // namespace ish32
