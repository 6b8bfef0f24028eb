// Ish() restoring a set of volumes that came in texts of their own, one call
// each: the piece kept in the folder, the notices, and the sets that must not
// be mixed (another set of the same name, a volume whose header disagrees).
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "calls_support.h"
#include "coding.h"
#include "ish32.h"
#include "records.h"

namespace ish32 {
namespace {

using namespace ish32::testing;

struct Told {
  int16_t code;
  std::string name;
  unsigned volumes;
  std::vector<uint32_t> missing;
};

void record(const IshNotice* n, void* user) {
  auto* told = static_cast<std::vector<Told>*>(user);
  const std::string p = n->path;
  told->push_back({n->code, p.substr(p.rfind('/') + 1), n->volumes,
                   std::vector<uint32_t>(n->missing, n->missing + n->missing_count)});
}

std::string volumeText(int v) { return readFile(vectorPath("encoded/rand64k.jis7.msdos.mv400.i0" + std::to_string(v))); }

// The text with its three header lines (after the two title lines) written
// anew from the header `change` makes of theirs.
std::string withHeader(const std::string& text, const std::function<void(Header&)>& change) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  for (size_t i = 2; i < 5; ++i) {
    uint8_t rec[kMaxRecord] = {}, line[kMaxLine] = {};
    EXPECT_TRUE(decodeRecord(Coding::Jis7, reinterpret_cast<const uint8_t*>(lines[i].data()), lines[i].size(), rec));
    Header h;
    EXPECT_TRUE(parseHeader(rec, 63, h));
    change(h);
    uint8_t out[kMaxRecord] = {};
    buildHeader(h, out);
    lines[i].assign(reinterpret_cast<const char*>(line), encodeRecord(Coding::Jis7, out, line));
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

class CallsVolumes : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    out_ = mkdirIn("out");
    IshSetNoticeCallback(&record, &told_);
  }
  void TearDown() override {
    IshSetNoticeCallback(nullptr, nullptr);
    IshSetProgressCallback(nullptr, nullptr);
    CallsTest::TearDown();
  }
  int16_t restore(const std::string& text, const std::string& folder = "") {
    const std::string in = path("in.txt");
    writeFile(in, text);
    return Ish(0, (in + " /f=" + (folder.empty() ? out_ : folder)).c_str());
  }
  std::vector<std::string> pieces(const std::string& folder = "") const {
    std::vector<std::string> out;
    for (const std::string& n : entriesOf(folder.empty() ? out_ : folder))
      if (n.find(".ish32-set-") != std::string::npos) out.push_back(n);
    return out;
  }
  std::string whole_ = readFile(vectorPath("inputs/rand64k.bin"));
  std::string out_;
  std::vector<Told> told_;
};

TEST_F(CallsVolumes, EachCallKeepsItsVolumeAndTellsWhatIsMissing) {
  ASSERT_EQ(restore(volumeText(3)), ISH32_OK);  // nothing wrong with the input: no code, a notice
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0].code, ISH32_VOLUMES_KEPT);
  EXPECT_EQ(told_[0].name, "rand64k.bin");
  EXPECT_EQ(told_[0].volumes, 4u);
  EXPECT_EQ(told_[0].missing, (std::vector<uint32_t>{1, 2, 4}));
  ASSERT_EQ(restore(volumeText(1)), ISH32_OK);
  EXPECT_EQ(told_.back().missing, (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(pieces().size(), 1u);
  EXPECT_FALSE(exists(out_ + "/rand64k.bin"));
  ASSERT_EQ(restore(volumeText(4) + volumeText(2)), ISH32_OK);
  // made: told with nothing missing, the piece gone
  EXPECT_EQ(told_.back().missing, std::vector<uint32_t>{});
  EXPECT_EQ(entriesOf(out_), std::set<std::string>{"rand64k.bin"});
  EXPECT_EQ(readFile(out_ + "/rand64k.bin"), whole_);
}

TEST_F(CallsVolumes, AStopLeavesThePieceAsItWas) {
  ASSERT_EQ(restore(volumeText(1)), ISH32_OK);
  const std::string name = pieces().at(0), before = readFile(out_ + "/" + name);
  IshSetProgressCallback([](uint64_t, uint64_t, void*) { return 0; }, nullptr);
  for (const std::string& text : {volumeText(2), volumeText(2) + volumeText(3) + volumeText(4)}) {
    EXPECT_EQ(restore(text), ISH32_CANCELLED);
    EXPECT_EQ(entriesOf(out_), std::set<std::string>{name});
    EXPECT_EQ(readFile(out_ + "/" + name), before);
  }
}

TEST_F(CallsVolumes, APieceSpoiltOnDiskMakesNoFileAndGivesWayToTheSetSentAgain) {
  for (int v = 1; v <= 3; ++v) ASSERT_EQ(restore(volumeText(v)), ISH32_OK);
  const std::string piece = out_ + "/" + pieces().at(0);
  std::string bytes = readFile(piece);
  bytes[1000] ^= 0x20;
  writeFile(piece, bytes);
  EXPECT_EQ(restore(volumeText(4)), ISH32_CANNOT_CORRECT);
  EXPECT_EQ(entriesOf(out_), std::set<std::string>{});
  ASSERT_EQ(restore(volumeText(2) + volumeText(4) + volumeText(1) + volumeText(3)), ISH32_OK);
  EXPECT_EQ(entriesOf(out_), std::set<std::string>{"rand64k.bin"});
  EXPECT_EQ(readFile(out_ + "/rand64k.bin"), whole_);
}

TEST_F(CallsVolumes, AVolumeWhoseHeaderDisagreesIsRefused) {
  const std::string odd = withHeader(volumeText(2), [](Header& h) { h.dosTime += 2; });
  // in one text with the others: nothing made, nothing kept
  EXPECT_EQ(restore(volumeText(1) + odd + volumeText(3) + volumeText(4)), ISH32_CANNOT_CORRECT);
  EXPECT_EQ(entriesOf(out_), std::set<std::string>{});
  // against a piece: refused, the piece as it was
  ASSERT_EQ(restore(volumeText(1)), ISH32_OK);
  const std::string name = pieces().at(0), before = readFile(out_ + "/" + name);
  EXPECT_EQ(restore(odd), ISH32_CANNOT_CORRECT);
  EXPECT_EQ(told_.back().code, ISH32_CANNOT_CORRECT);
  EXPECT_EQ(readFile(out_ + "/" + name), before);
  ASSERT_EQ(restore(volumeText(2) + volumeText(3) + volumeText(4)), ISH32_OK);
  EXPECT_EQ(readFile(out_ + "/rand64k.bin"), whole_);
}

TEST_F(CallsVolumes, TwoSetsOfOneNameAreKeptApartAndAWrongOneIsNeverMade) {
  // another set of the same name and size: its whole-file CRC-32 says another file
  std::string other[5];
  for (int v = 1; v <= 4; ++v) other[v] = withHeader(volumeText(v), [](Header& h) { h.wholeCrc32 ^= 1; });
  ASSERT_EQ(restore(other[1]), ISH32_OK);
  ASSERT_EQ(restore(volumeText(1)), ISH32_OK);
  EXPECT_EQ(pieces().size(), 2u);
  for (int v = 2; v <= 4; ++v) ASSERT_EQ(restore(volumeText(v)), ISH32_OK);
  EXPECT_EQ(readFile(out_ + "/rand64k.bin"), whole_);
  EXPECT_EQ(pieces().size(), 1u);  // the other set's
  // the other set whole: its bytes do not give its CRC-32, and nothing is made of it
  const std::string folder = mkdirIn("other");
  for (int v = 4; v >= 2; --v) ASSERT_EQ(restore(other[v], folder), ISH32_OK) << v;
  EXPECT_EQ(restore(other[1], folder), ISH32_CANNOT_CORRECT);
  EXPECT_FALSE(exists(folder + "/rand64k.bin"));
}

}  // namespace
}  // namespace ish32
