// Random data of every size around the record and block boundaries, in all
// four codings, and the layout choices (title lines, escape colouring).
#include <gtest/gtest.h>

#include <set>

#include "codec_test_support.h"
#include "coding.h"
#include "encoder.h"
#include "iobuf.h"
#include "volumes.h"

namespace ish32::test {
namespace {

// Encodes generated bytes in the four codings and decodes the text again, checking the number and
// length of its lines on the way. The first suite takes its sizes from boundarySizes, and
// LayoutTest replays the line counter to predict where title lines stand. Plain tests then cover
// failing writers and readers, encodePath, and input without any data to restore. The last tests
// cut data into volumes: encodeSet calls cutVolumes, then sumVolumes, then encodeVolume for one
// volume after another, handing the same VolumeSet along.
const Coding kCodings[] = {Coding::Jis7, Coding::Jis8, Coding::ShiftJis, Coding::NonKana};

// P is both the bytes in a record and the records in a block, so edges lie near multiples of P and
// of P * P. The set drops sizes that come up twice, which keeps the test names built from coding
// and size unique, as gtest requires.
std::vector<uint64_t> boundarySizes(unsigned P) {
  std::set<uint64_t> s = {0, 1, 2, 3};
  const uint64_t p = P;
  // The offsets run from -3 to 2 because two more bytes are coded after the data. With P = 60, 58
  // bytes fill one record exactly and 59 need a second one.
  for (uint64_t k : {uint64_t{1}, uint64_t{2}, p - 1, p, p + 1, 2 * p})
    for (int d = -3; d <= 2; ++d)
      if (static_cast<int64_t>(k * P) + d >= 0) s.insert(k * P + d);
  // The same two bytes shift the block edge: with P = 60, 3598 bytes fill one block and 3599 open
  // another.
  for (uint64_t k : {uint64_t{1}, uint64_t{2}})
    for (int d = -3; d <= 2; ++d) s.insert(k * P * P + d);
  return {s.begin(), s.end()};
}

struct RoundTrip {
  Coding coding;
  uint64_t size;
};

std::vector<RoundTrip> roundTrips() {
  std::vector<RoundTrip> v;
  // P depends on the coding, so the sizes are worked out for each coding separately.
  for (Coding c : kCodings)
    for (uint64_t s : boundarySizes(modeParams(c).P)) v.push_back({c, s});
  return v;
}

class RoundTripTest : public testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTripTest, RestoresEveryByte) {
  const auto [coding, size] = GetParam();
  // The seed follows from the size alone, so a failing case can be repeated with the same bytes.
  // The + 1 gives size 0 the seed 1.
  const Bytes data = xorshift(static_cast<uint32_t>(size * 2654435761u + 1), size);
  EncodeParams p;
  p.coding = coding;
  const Bytes text = encodeBytes(data, "data.bin", p);
  const ModeParams& m = modeParams(coding);
  // every record line has the coding's length, and the text has as many lines as it should
  const auto lines = linesOf(text);
  // Both divisions round up, with the two extra bytes counted in. For P = 60 and size 3599: (3599
  // + 2 + 59) / 60 = 61 records, and (61 + 59) / 60 = 2 blocks.
  const uint64_t records = (size + 2 + m.P - 1) / m.P, blocks = (records + m.P - 1) / m.P;
  // Three header copies, the data records, and two more lines a block. Size 3599 with P = 60 gives
  // 3 + 61 + 4 = 68; even size 0 has one record and so 3 + 1 + 2 = 6.
  const uint64_t recordLines = 3 + records + 2 * blocks;
  size_t nonTitle = 0;
  // rfind from position 0 is a prefix test. The opening line starts with "<<<" and is therefore
  // counted here, which is the 1 added in the check below.
  for (const auto& l : lines) nonTitle += l.rfind("---", 0) != 0;
  EXPECT_EQ(nonTitle, 1 + recordLines);
  for (const auto& l : lines)
    if (l.rfind("---", 0) != 0 && l.rfind("<<<", 0) != 0) {
      // Header lines, known by their first character, are written in headerCoding, whose line
      // length can differ from that of the data lines.
      EXPECT_EQ(l.size(), l[0] == '!' || l[0] == '#' ? modeParams(m.headerCoding).lineChars : m.lineChars);
    }
  // The status speaks for the whole run and the outcome for one file, so both are checked.
  Result status;
  const auto files = decodeBytes(text, &status);
  ASSERT_EQ(status.status, Status::Ok);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].result.outcome, Outcome::Ok);
  EXPECT_EQ(files[0].info.size, size);
  EXPECT_TRUE(files[0].data == data);
}

std::string roundTripName(const testing::TestParamInfo<RoundTrip>& i) {
  const char* const names[4] = {"jis7", "jis8", "sjis", "nkana"};
  // Indexes by the enum's numeric value, so the names must stay in the order of the Coding values.
  // Only letters, digits and underscores are used, as gtest demands of test names.
  return names[static_cast<int>(i.param.coding)] + std::string("_") + std::to_string(i.param.size);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, RoundTripTest, testing::ValuesIn(roundTrips()), roundTripName);

// Title lines: every interval places them by the classic rule, and the text still restores.
struct Layout {
  // With 0 no title lines follow the opening line.
  unsigned interval;
  bool escape;
};

class LayoutTest : public testing::TestWithParam<Layout> {};

TEST_P(LayoutTest, TitleLinesFollowTheCounterAndRestore) {
  const auto [T, escape] = GetParam();
  const Bytes data = xorshift(77, 9000);
  EncodeParams p;
  p.coding = Coding::Jis8;
  p.titleInterval = T;
  p.escape = escape;
  const Bytes text = encodeBytes(data, "long name.dat", p);
  const auto lines = linesOf(text);
  // ANSI sequences for green and for reset. They stand outside the marks, which is why the
  // searches below use find and not a prefix test.
  const std::string e0 = escape ? "\x1b[32m" : "", e1 = escape ? "\x1b[m" : "";
  const uint64_t count = titleLineCount(data.size(), modeParams(Coding::Jis8).P, T);
  ASSERT_EQ(lines[0], e0 + "<<< long name.dat for MS-DOS or Human68K ( use jis8 ish ) [ " + std::to_string(count) +
                          " lines ] " + std::string(kOwnSignature) + " >>>" + e1);
  // Replay the counter: each record line counts, a title line follows the
  // line that makes it a multiple of T (and the last line); the count is
  // set to 5 after the three header copies.
  size_t lastRecord = 0;
  // Finds the last line that is not a title line, since a title line must follow it whatever the
  // counter says.
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].find("--- ") == std::string::npos) lastRecord = i;
  unsigned counter = 0, seen = 0;
  bool reset = false;
  size_t titles = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find("--- ") != std::string::npos) {
      ++titles;
      // A title line shows the count before it is itself counted.
      EXPECT_EQ(lines[i], e0 + "--- long name.dat (" + std::to_string(counter) + "/" + std::to_string(count) + ") ---" + e1);
      ++counter;
      continue;
    }
    // The reset waits for the next record line, because a title line right after the third header
    // copy still shows the old count. With T = 3 that title shows 3 and moves the counter to 4;
    // the next record sets it to 5, counts to 6, and so gets a title line as well.
    if (reset) counter = 5;
    reset = ++seen == 3;
    ++counter;
    const bool titleNext = i + 1 < lines.size() && lines[i + 1].find("--- ") != std::string::npos;
    // T > 0 comes first and keeps the modulo from dividing by zero.
    EXPECT_EQ(titleNext, T > 0 && (counter % T == 0 || i == lastRecord)) << "line " << i;
  }
  // Even interval 1000 must give a title line, the one after the last record.
  EXPECT_EQ(titles == 0, T == 0);
  const auto files = decodeBytes(text);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].result.outcome, Outcome::Ok);
  EXPECT_TRUE(files[0].data == data);
  EXPECT_EQ(files[0].info.localName(), "long name.dat");
}

INSTANTIATE_TEST_SUITE_P(Intervals, LayoutTest,
                         testing::Values(Layout{0, false}, Layout{1, false}, Layout{2, true}, Layout{3, false},
                                         Layout{5, false}, Layout{7, true}, Layout{50, false}, Layout{1000, true}));

TEST(Encoder, WriterFailureComesBackWithItsErrno) {
  const Bytes data = xorshift(5, 1 << 20);
  size_t written = 0;
  Encoder enc(
      [&](const uint8_t*, size_t n) -> int {
        // Refuses the write that would pass 300000 bytes. The writer reports through its return
        // value: 0 for success, otherwise an errno, which must reach the caller unchanged.
        if (written + n > 300000) return ENOSPC;
        written += n;
        return 0;
      },
      EncodeParams{});
  const HeaderName hn = makeHeaderName("big.bin");
  const Result r = enc.encode({hn.packed, hn.titleName, data.size(), vectorStamp()}, memReader(data));
  EXPECT_EQ(r.status, Status::DiskFull);
  EXPECT_EQ(r.sysErrno, ENOSPC);
  uint64_t seen = 0;
  Bytes out;
  Encoder ok(memWriter(out), EncodeParams{});
  // The same source with a writer that accepts everything: progress must name the full size as its
  // total and end on it.
  ASSERT_TRUE(ok.encode({hn.packed, hn.titleName, data.size(), vectorStamp()}, memReader(data),
                        [&](uint64_t d, uint64_t t) {
                          EXPECT_EQ(t, data.size());
                          seen = d;
                          return true;
                        })
                  .ok());
  EXPECT_EQ(seen, data.size());
  EXPECT_EQ(writeStatusFromErrno(EIO), Status::WriteError);
}

TEST(Encoder, ShortOrFailingReaderIsAReadError) {
  const Bytes data = xorshift(6, 1000);
  Bytes out;
  Encoder enc(memWriter(out), EncodeParams{});
  const HeaderName hn = makeHeaderName("x.bin");
  // The source promises 2000 bytes but the reader has only 1000, so running dry early counts as an
  // error and not as the end of the file.
  EXPECT_EQ(enc.encode({hn.packed, hn.titleName, 2000, vectorStamp()}, memReader(data)).status, Status::ReadError);
  // Readers report failure as a negative errno; the result carries it as a positive one.
  const Result r = enc.encode({hn.packed, hn.titleName, 10, vectorStamp()},
                              [](uint8_t*, size_t) -> long { return -EIO; });
  EXPECT_EQ(r.status, Status::ReadError);
  EXPECT_EQ(r.sysErrno, EIO);
  // One more than 32 bits can hold. The answer is TooLarge although the reader is also far too
  // short for this size.
  EXPECT_EQ(enc.encode({hn.packed, hn.titleName, uint64_t{1} << 32, vectorStamp()}, memReader(data)).status,
            Status::TooLarge);
}

TEST(Encoder, EncodePathTakesNameSizeAndTimeFromTheFile) {
  TempDir dir;
  const std::string path = dir.path() + "/Report final.txt";
  const Bytes data = bytesOf("hello\r\n");
  writeFile(path, data);
  // Access and modification time, in that order, are set alike so that the encoded time is known.
  const struct timespec times[2] = {{1714946890, 0}, {1714946890, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  Bytes out;
  Encoder enc(memWriter(out), EncodeParams{});
  ASSERT_TRUE(enc.encodePath(path).ok());
  const auto files = decodeBytes(out);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].data, data);
  EXPECT_EQ(files[0].info.localName(), "Report final.txt");
  // The short name keeps eight characters before the dot and turns the space into an underscore,
  // while localName() gives the long name back.
  EXPECT_EQ(files[0].info.name, "Report_f.txt");
  EXPECT_EQ(files[0].info.mtime(), 1714946890);
  EXPECT_EQ(enc.encodePath(dir.path() + "/missing").status, Status::OpenInputFailed);
  EXPECT_EQ(enc.encodePath(dir.path()).status, Status::OpenInputFailed);
}

TEST(Decoder, TextWithoutIshDataAndUnreadableInput) {
  Result r;
  // The last line opens with '!' as header lines do, yet that alone must not make it a header.
  EXPECT_TRUE(decodeBytes(bytesOf("Subject: hello\n\n!not a header at all\n"), &r).empty());
  EXPECT_EQ(r.status, Status::NoIshData);
  EXPECT_TRUE(decodeFile("/nonexistent/x.ish", &r).empty());
  EXPECT_EQ(r.status, Status::OpenInputFailed);
  Collector c;
  EXPECT_EQ(decodeStream([](uint8_t*, size_t) -> long { return -EIO; }, 0, c).status, Status::ReadError);
}

}  // namespace
}  // namespace ish32::test

namespace ish32::test {
namespace {

// The volumes of a set, each a text of its own.
std::vector<Bytes> encodeSet(const Bytes& data, const EncodeParams& p, unsigned lines, VolumeSet& set) {
  const auto cut = cutVolumes(data.size(), p.coding, p.titleInterval, lines);
  // An empty result stands for every failure here, including data that needs no second volume.
  // Callers notice it by checking the number of volumes.
  if (!cut || cut->count < 2) return {};
  set = VolumeSet{};
  set.volumeBytes = cut->volumeBytes;
  set.count = cut->count;
  // Reads the whole data once before the first volume is encoded, since each volume is written
  // from the completed set.
  if (!sumVolumes(set, data.size(), memReader(data)).ok()) return {};
  const HeaderName hn = makeHeaderName("set.bin");
  const EncodeSource src{hn.packed, hn.titleName, data.size(), vectorStamp()};
  // Sized before the loop so that no element moves while a writer appends to it.
  std::vector<Bytes> out(set.count);
  for (unsigned v = 1; v <= set.count; ++v) {
    // Volumes count from 1. With 3598 bytes a volume and 7197 in all, volume 3 starts at 7196 and
    // the min cuts it to one byte.
    const uint64_t from = (v - 1) * set.volumeBytes;
    const Bytes part(data.begin() + long(from), data.begin() + long(std::min<uint64_t>(data.size(), from + set.volumeBytes)));
    Encoder enc(memWriter(out[v - 1]), p);
    // src describes the whole file, while the reader supplies this volume's bytes only.
    if (!enc.encodeVolume(src, set, v, memReader(part)).ok()) return {};
  }
  return out;
}

// Sets at the edges of their volumes (a file of exactly j whole volumes, a
// byte more, a byte less), in every coding and a few layouts: each volume
// within its lines, the same bytes from the threads, and the whole file back
// from all volumes in one file, the last first.
TEST(VolumeSetRoundTrip, EveryCodingAtTheVolumeEdges) {
  struct Layout {
    unsigned interval;
    bool escape;
    unsigned lines;
  };
  const Layout layouts[] = {{50, false, 200}, {0, false, 150}, {7, true, 300}};
  for (Coding c : kCodings) {
    for (const Layout& l : layouts) {
      EncodeParams p;
      p.coding = c;
      p.titleInterval = l.interval;
      p.escape = l.escape;
      p.coders = 1;
      // The size here only serves to learn how many bytes a volume holds; the sizes under test are
      // then built from V.
      const auto cut = cutVolumes(uint64_t{1} << 20, c, l.interval, l.lines);
      ASSERT_TRUE(cut);
      const uint64_t V = cut->volumeBytes;
      ASSERT_EQ((V + 2) % (uint64_t{modeParams(c).P} * modeParams(c).P), 0u);  // whole blocks
      for (uint64_t j : {2u, 3u}) {
        for (int d : {-1, 0, 1}) {
          const uint64_t size = j * V + d;
          SCOPED_TRACE(testing::Message() << "coding " << int(c) << " interval " << l.interval << " size " << size);
          if (cutVolumes(size, c, l.interval, l.lines)->count == 1) {
            // the classic weighs a volume by a little more than it holds: this one fits one text
            EXPECT_LE(titleLineCount(size, modeParams(c).P, l.interval), l.lines);
            continue;
          }
          const Bytes data = xorshift(static_cast<uint32_t>(size * 31 + l.lines), size);
          VolumeSet set;
          const std::vector<Bytes> volumes = encodeSet(data, p, l.lines, set);
          // Rounded up: 2 * V bytes make two volumes and 2 * V + 1 make three. It also catches the
          // empty vector of a failed encodeSet.
          ASSERT_EQ(volumes.size(), (size + V - 1) / V);
          EncodeParams spread = p;
          spread.coders = 3;
          spread.itemBlocks = 1;
          VolumeSet again;
          EXPECT_TRUE(encodeSet(data, spread, l.lines, again) == volumes);
          Bytes all;
          for (size_t k = 0; k < volumes.size(); ++k) {
            const auto text = linesOf(volumes[k]);
            EXPECT_LE(text.size(), l.lines) << "volume " << k + 1;
            EXPECT_NE(text[1].find("<<< Part " + std::to_string(k + 1) + "/" + std::to_string(volumes.size()) + " [ "),
                      std::string::npos);
            // the last volume first
            const Bytes& v = volumes[(k + volumes.size() - 1) % volumes.size()];
            // With three volumes, k = 0, 1, 2 appends volumes 3, 1 and 2.
            all.insert(all.end(), v.begin(), v.end());
          }
          TempDir dir;
          writeFile(dir.path() + "/all.txt", all);
          Result status;
          const auto files = decodeFile(dir.path() + "/all.txt", &status);
          ASSERT_EQ(status.status, Status::Ok);
          ASSERT_EQ(files.size(), 1u);
          EXPECT_EQ(files[0].result.outcome, Outcome::Ok);
          EXPECT_EQ(files[0].info.volumeCount, volumes.size());
          EXPECT_TRUE(files[0].data == data);
        }
      }
    }
  }
}

// A text that fits stays one; too few lines for one block a volume is no cut.
TEST(VolumeSetRoundTrip, CutsOnlyWhatDoesNotFit) {
  for (Coding c : kCodings) {
    const unsigned P = modeParams(c).P;
    const unsigned fewest = fewestVolumeLines(c, 50);
    EXPECT_GT(fewest, 80u);
    // one line fewer: no block fits (shift-jis), or 80 lines, which the classic writes as one text
    const auto less = cutVolumes(uint64_t{1} << 20, c, 50, fewest - 1);
    if (fewest > 81) EXPECT_FALSE(less);
    else EXPECT_EQ(less->count, 1u);
    const auto one = cutVolumes(uint64_t{1} << 20, c, 50, fewest);
    ASSERT_TRUE(one);
    // One block less the two extra bytes: 66 * 66 - 2 = 4354 for P = 66.
    EXPECT_EQ(one->volumeBytes, uint64_t{P} * P - 2);
    // a text of just the lines asked for stays one
    uint64_t size = 0;
    while (titleLineCount(size + 1, P, 50) <= 400) ++size;
    EXPECT_EQ(cutVolumes(size, c, 50, 400)->count, 1u);
    // size is the largest that still fits 400 lines; this goes a full record's worth of bytes past
    // it.
    EXPECT_GT(cutVolumes(size + P, c, 50, 400)->count, 1u);
  }
}

}  // namespace
}  // namespace ish32::test
