// Every shared vector: restores to its input and is written again byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "codec_test_support.h"
#include "volumes.h"

namespace ish32::test {
namespace {

// Checks the codec against stored files in both directions: encoded texts must restore their
// inputs, and encoding the inputs must give the same texts. describe turns a vector's file name
// into inputs and parameters, and the parameterized suites are built from the directory listing.
// Vectors of a volume set are decoded with the rest but rewritten in a separate test, which needs
// cutVolumes and sumVolumes before encodeVolume. Damaged copies are checked for their outcome and
// the number of repaired records.
struct Input {
  std::string file;      // in inputs/
  std::string nameUsed;  // Shift-JIS bytes
};

// Keyed by the first part of a vector's file name. The name coded into the text can differ from
// the stored file's name, as it does for jname. The map is built on the first call and shared
// afterwards.
const std::map<std::string, Input>& inputs() {
  static const std::map<std::string, Input> m = {
      {"empty", {"empty.bin", "empty.bin"}},
      {"one", {"one.bin", "one.bin"}},
      {"abc", {"abc.txt", "abc.txt"}},
      {"all256", {"all256.bin", "all256.bin"}},
      {"rand64k", {"rand64k.bin", "rand64k.bin"}},
      {"text", {"readme.txt", "readme.txt"}},
      {"jname", {"jname-sjis-name.txt", "\x93\xFA\x96\x7B\x8C\xEA.txt"}},
  };
  return m;
}

struct Vector {
  std::string file;
  std::vector<std::string> inputIds;
  EncodeParams params;
  // Marks one volume of a set, which a plain encode call cannot reproduce.
  bool multiVolume = false;
};

// The parameters follow from the vector's name: INPUT.MODE.OS[.variant].
Vector describe(const std::string& file) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : file) {
    if (c == '.') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  // The last part has no dot after it, so it is added once the loop ends.
  parts.push_back(cur);
  Vector v;
  v.file = file;
  // A pair vector holds two files in one text, in this order.
  v.inputIds = parts[0] == "pair" ? std::vector<std::string>{"abc", "one"} : std::vector<std::string>{parts[0]};
  static const std::map<std::string, Coding> modes = {
      {"jis7", Coding::Jis7}, {"jis8", Coding::Jis8}, {"sjis", Coding::ShiftJis}, {"nkana", Coding::NonKana}};
  static const std::map<std::string, uint8_t> oses = {
      {"msdos", os::MsDos}, {"unix", os::Unix}, {"cpm", os::CpM},     {"os9", os::Os9},
      {"os9ext", os::Os9Ext}, {"other", os::Other}, {"all", os::All}, {"mac", os::Mac}};
  // at() throws std::out_of_range for a mode or system missing from the maps, so a misnamed vector
  // is not silently passed over.
  v.params.coding = modes.at(parts[1]);
  v.params.os = oses.at(parts[2]);
  // The stored texts carry this signature in their opening line, so the encoder has to write it as
  // well to match them.
  v.params.signature = "UNIX Ver2.01a5";
  // Matters for the pair vectors, where the second file's title lines go on from the first file's
  // count.
  v.params.carryLineCounter = true;
  // Stops before the last part, which is only the ending. text.sjis.unix.ish has no variant, while
  // rand64k.jis7.msdos.mv400.i01 has mv400.
  for (size_t i = 3; i + 1 < parts.size(); ++i) {
    if (parts[i] == "esc") v.params.escape = true;
    else if (parts[i] == "t10") v.params.titleInterval = 10;
    else if (parts[i] == "t0") v.params.titleInterval = 0;
    else if (parts[i] == "mv400") v.multiVolume = true;
  }
  return v;
}

std::vector<Vector> allVectors() {
  std::vector<Vector> out;
  for (const auto& e : std::filesystem::directory_iterator(vectorsDir() + "/encoded"))
    out.push_back(describe(e.path().filename().string()));
  // Directory order is unspecified; sorting keeps the order of the tests the same from run to run.
  std::sort(out.begin(), out.end(), [](const Vector& a, const Vector& b) { return a.file < b.file; });
  return out;
}

std::vector<Vector> singleVolumeVectors() {
  std::vector<Vector> out;
  for (const auto& v : allVectors())
    if (!v.multiVolume) out.push_back(v);
  return out;
}

std::string vectorName(const testing::TestParamInfo<Vector>& i) {
  std::string n = i.param.file;
  // gtest allows only letters, digits and underscores in names. The cast is needed because isalnum
  // is undefined for negative char values.
  std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return n;
}

class VectorTest : public testing::TestWithParam<Vector> {};
class VectorWriteTest : public testing::TestWithParam<Vector> {};

TEST_P(VectorTest, RestoresToItsInput) {
  const Vector& v = GetParam();
  Result status;
  // For one volume of a set, the other volumes lie in the same directory and are found there, so
  // it restores the whole input too.
  const auto files = decodeFile(vectorsDir() + "/encoded/" + v.file, &status);
  ASSERT_EQ(status.status, Status::Ok);
  // Asserted first, because the loop uses the same index for inputIds.
  ASSERT_EQ(files.size(), v.inputIds.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const Input& in = inputs().at(v.inputIds[i]);
    EXPECT_EQ(files[i].result.outcome, Outcome::Ok);
    EXPECT_EQ(files[i].data, readFile(vectorsDir() + "/inputs/" + in.file));
    EXPECT_EQ(files[i].info.localName(), *sjisToLocal(in.nameUsed));
    EXPECT_EQ(files[i].info.stamp.dosTime, 0x58A63905u);
    // Seconds west of UTC, so -32400 is nine hours east. The DOS time above reads 07:08:10 local
    // time, and nine hours less gives the 22:08:10 UTC of the check below.
    EXPECT_EQ(files[i].info.stamp.zoneWest, -32400);
    EXPECT_EQ(files[i].info.mtime(), 1714946890);  // 2024-05-05T22:08:10Z
    EXPECT_EQ(files[i].info.os, v.params.os);
    EXPECT_EQ(files[i].info.coding, v.params.coding);
  }
}

TEST_P(VectorWriteTest, IsWrittenAgainByteForByte) {
  const Vector& v = GetParam();
  Bytes out;
  // One Encoder for all inputs of the vector, as the carried line counter lives on between its
  // encode calls.
  Encoder enc(memWriter(out), v.params);
  for (const auto& id : v.inputIds) {
    const Input& in = inputs().at(id);
    const Bytes data = readFile(vectorsDir() + "/inputs/" + in.file);
    // The stored name is Shift-JIS, and makeHeaderName is given the local form, so the conversion
    // back is tested along with the rest.
    const HeaderName hn = makeHeaderName(*sjisToLocal(in.nameUsed));
    ASSERT_TRUE(enc.encode({hn.packed, hn.titleName, data.size(), vectorStamp()}, memReader(data)).ok());
  }
  const Bytes want = readFile(vectorsDir() + "/encoded/" + v.file);
  // Comparing sizes first gives a readable failure; the comparison after it reports only true or
  // false instead of printing both texts.
  ASSERT_EQ(out.size(), want.size());
  EXPECT_TRUE(out == want);
}

INSTANTIATE_TEST_SUITE_P(Shared, VectorTest, testing::ValuesIn(allVectors()), vectorName);
INSTANTIATE_TEST_SUITE_P(Shared, VectorWriteTest, testing::ValuesIn(singleVolumeVectors()), vectorName);

// Our own signature changes the opening title line only.
TEST(VectorSignature, OwnSignatureChangesOnlyTheOpeningLine) {
  const Bytes data = readFile(vectorsDir() + "/inputs/readme.txt");
  EncodeParams p;
  p.coding = Coding::ShiftJis;
  p.os = os::Unix;
  const auto ours = linesOf(encodeBytes(data, "readme.txt", p));
  const auto peer = linesOf(readFile(vectorsDir() + "/encoded/text.sjis.unix.ish"));
  // Equal line counts keep the indexing in the loop below within both texts.
  ASSERT_EQ(ours.size(), peer.size());
  std::string expected = peer[0];
  // 14 is the length of the signature replaced. Were it not found, replace would throw on the npos
  // position.
  expected.replace(expected.find("UNIX Ver2.01a5"), 14, kOwnSignature);
  EXPECT_EQ(ours[0], expected);
  EXPECT_NE(peer[0], ours[0]);
  for (size_t i = 1; i < ours.size(); ++i) EXPECT_EQ(ours[i], peer[i]) << "line " << i + 1;
}

// The multi-volume set restores from any of its volumes, the others found beside it.
class MultiVolumeTest : public testing::TestWithParam<int> {};

TEST_P(MultiVolumeTest, RestoresFromAnyVolume) {
  TempDir dir;
  // Copies the set into a directory of its own, so that its volumes are the only files beside the
  // one opened.
  for (int v = 1; v <= 4; ++v) {
    const std::string name = "rand64k.jis7.msdos.mv400.i0" + std::to_string(v);
    writeFile(dir.path() + "/" + name, readFile(vectorsDir() + "/encoded/" + name));
  }
  Result status;
  const auto files = decodeFile(dir.path() + "/rand64k.jis7.msdos.mv400.i0" + std::to_string(GetParam()), &status);
  ASSERT_EQ(status.status, Status::Ok);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].result.outcome, Outcome::Ok);
  EXPECT_EQ(files[0].info.volumeCount, 4u);
  EXPECT_EQ(files[0].data, readFile(vectorsDir() + "/inputs/rand64k.bin"));
}

INSTANTIATE_TEST_SUITE_P(Volumes, MultiVolumeTest, testing::Values(1, 2, 3, 4));

// The set written again byte for byte, on the calling thread and spread over
// threads in items of one and two blocks.
TEST(MultiVolume, IsWrittenAgainByteForByte) {
  const Bytes data = readFile(vectorsDir() + "/inputs/rand64k.bin");
  // Title interval 50 and at most 400 lines a volume, the settings behind the mv400 vectors.
  const auto cut = cutVolumes(data.size(), Coding::Jis7, 50, 400);
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->count, 4u);
  VolumeSet set;
  set.volumeBytes = cut->volumeBytes;
  set.count = cut->count;
  // Has to come before the encoding: the volumes are written from the set it completes.
  ASSERT_TRUE(sumVolumes(set, data.size(), memReader(data)).ok());
  const HeaderName hn = makeHeaderName("rand64k.bin");
  const EncodeSource src{hn.packed, hn.titleName, data.size(), vectorStamp()};
  struct Threads {
    unsigned coders, itemBlocks;
  };
  for (const Threads t : {Threads{1, 0}, Threads{3, 1}, Threads{2, 2}}) {
    // The parameters taken from volume 1's name serve for all four volumes.
    EncodeParams p = describe("rand64k.jis7.msdos.mv400.i01").params;
    p.coders = t.coders;
    p.itemBlocks = t.itemBlocks;
    for (unsigned v = 1; v <= set.count; ++v) {
      SCOPED_TRACE(testing::Message() << "coders " << t.coders << " volume " << v);
      // Volume v starts after v - 1 full volumes, and the min below shortens the last one to what
      // is left.
      const uint64_t from = (v - 1) * set.volumeBytes;
      const Bytes part(data.begin() + long(from),
                       data.begin() + long(std::min<uint64_t>(data.size(), from + set.volumeBytes)));
      Bytes out;
      // A fresh Encoder for each volume, so no count is carried from one volume to the next.
      Encoder enc(memWriter(out), p);
      ASSERT_TRUE(enc.encodeVolume(src, set, v, memReader(part)).ok());
      const Bytes want = readFile(vectorsDir() + "/encoded/rand64k.jis7.msdos.mv400.i0" + std::to_string(v));
      ASSERT_EQ(out.size(), want.size());
      EXPECT_TRUE(out == want);
    }
  }
}

TEST(MultiVolume, MissingVolumeFailsAndAllInOneTextRestoresOnce) {
  TempDir dir;
  Bytes all;
  for (int v : {3, 1, 4}) {  // volume 2 missing
    const std::string name = "rand64k.jis7.msdos.mv400.i0" + std::to_string(v);
    writeFile(dir.path() + "/" + name, readFile(vectorsDir() + "/encoded/" + name));
  }
  auto files = decodeFile(dir.path() + "/rand64k.jis7.msdos.mv400.i01");
  ASSERT_EQ(files.size(), 1u);
  // The incomplete set still yields one file entry, and its outcome tells that a part is lacking.
  EXPECT_EQ(files[0].result.outcome, Outcome::Truncated);

  for (int v : {2, 4, 1, 3}) {  // every volume in one text, out of order
    const Bytes b = readFile(vectorsDir() + "/encoded/rand64k.jis7.msdos.mv400.i0" + std::to_string(v));
    all.insert(all.end(), b.begin(), b.end());
  }
  // Volumes 1, 3 and 4 still lie beside this file, and yet only one file may come out.
  writeFile(dir.path() + "/all.txt", all);
  files = decodeFile(dir.path() + "/all.txt");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].result.outcome, Outcome::Ok);
  EXPECT_EQ(files[0].data, readFile(vectorsDir() + "/inputs/rand64k.bin"));
}

// The damaged copies: D1-D4 restore, D5 fails.
struct DamagedCase {
  std::string file;
  Outcome outcome;
  // Counts records, not blocks: two lines lost in one block count as 2.
  unsigned repaired;
};

class DamagedTest : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedTest, RestoresAsExpected) {
  const DamagedCase& c = GetParam();
  Result status;
  const auto files = decodeFile(vectorsDir() + "/damaged/" + c.file, &status);
  // Holds for the unrepairable copy as well; its damage shows in the file's outcome, not in the
  // status of the run.
  ASSERT_EQ(status.status, Status::Ok);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].result.outcome, c.outcome);
  EXPECT_EQ(files[0].result.repairedRecords, c.repaired);
  // Content is compared only where the outcome promises it, which leaves out the Damaged case.
  if (files[0].result.good()) {
    EXPECT_EQ(files[0].data, readFile(vectorsDir() + "/inputs/rand64k.bin"));
  }
}

// Two lost lines in a block can still be rebuilt, three cannot, and then no record counts as
// repaired. Changed line ends alone need no repair.
INSTANTIATE_TEST_SUITE_P(Shared, DamagedTest,
                         testing::Values(DamagedCase{"D1-one-line-deleted.txt", Outcome::Repaired, 1},
                                         DamagedCase{"D2-chars-changed.txt", Outcome::Repaired, 1},
                                         DamagedCase{"D3-two-lines-one-block.txt", Outcome::Repaired, 2},
                                         DamagedCase{"D4-mail-crlf.txt", Outcome::Ok, 0},
                                         DamagedCase{"D5-three-lines-one-block.txt", Outcome::Damaged, 0}));

}  // namespace
}  // namespace ish32::test
