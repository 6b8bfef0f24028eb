// The code paths (scalar, and the vector paths this processor has) give the
// same lines, accept the same lines and make the same CRCs. The whole test
// run is repeated with ISH32_SIMD set to each path (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "codec_test_support.h"
#include "coding.h"
#include "coding_kernels.h"
#include "crc.h"
#include "encoder.h"
#include "records.h"
#include "simd.h"

namespace ish32::test {
namespace {

const Coding kCodings[] = {Coding::Jis7, Coding::Jis8, Coding::ShiftJis, Coding::NonKana};

std::vector<SimdPath> vectorPaths() {
  std::vector<SimdPath> v;
  for (SimdPath p : kAllSimdPaths)
    if (p != SimdPath::Scalar && simdPathSupported(p) && codingKernels(p)) v.push_back(p);
  return v;
}

// A run forced onto a path this processor lacks would only repeat the best
// path: it skips everything instead.
class ForcedPathEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    const char* forced = std::getenv("ISH32_SIMD");
    if (!forced || !*forced) return;
    for (SimdPath p : kAllSimdPaths)
      if (simdPathName(p) == forced && !simdPathSupported(p)) GTEST_SKIP() << forced << " is not on this processor";
  }
};
testing::Environment* const kForcedPath = testing::AddGlobalTestEnvironment(new ForcedPathEnvironment);

TEST(SimdPaths, ForcedPathIsTaken) {
  const char* forced = std::getenv("ISH32_SIMD");
  if (!forced || !*forced) GTEST_SKIP() << "no path forced; in use: " << simdPathName(activeSimdPath());
  SimdPath want = SimdPath::Scalar;
  bool known = false;
  for (SimdPath p : kAllSimdPaths)
    if (simdPathName(p) == forced) want = p, known = true;
  ASSERT_TRUE(known) << forced;
  if (!simdPathSupported(want)) GTEST_SKIP() << forced << " is not on this processor";
  EXPECT_EQ(activeSimdPath(), want);
  EXPECT_EQ(&activeCrcKernels(), crcKernels(want));
  // the carry-less CRC on a vector path where the processor has it
  EXPECT_EQ(crcKernels(want) != crcKernels(SimdPath::Scalar), want != SimdPath::Scalar && clmulSupported());
}

#if defined(__x86_64__)
// The loader's record of the processor, which the paths are chosen by, says
// what the compiler's own check (cpuid and the system's saved registers) says.
TEST(SimdPaths, ProcessorFeaturesAsTheCompilerSeesThem) {
  EXPECT_EQ(simdPathSupported(SimdPath::Sse41), bool(__builtin_cpu_supports("sse4.1")));
  EXPECT_EQ(simdPathSupported(SimdPath::Avx2), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("sse4.1"));
  EXPECT_EQ(simdPathSupported(SimdPath::Avx512),
            __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("vpclmulqdq") &&
                __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("avx2"));
  EXPECT_EQ(clmulSupported(), __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"));
}
#endif

// Records that reach every character of every alphabet and every state:
// random bytes, runs of 00 and FF, and bytes of a single value.
void fillRecord(std::mt19937& rng, int i, uint8_t* rec, unsigned len) {
  for (unsigned k = 0; k < len; ++k) rec[k] = static_cast<uint8_t>(rng());
  switch (i % 5) {
    case 1: std::fill(rec + 1, rec + len, uint8_t{0}); break;
    case 2: std::fill(rec + 1, rec + len, uint8_t{0xFF}); break;
    case 3: std::fill(rec + 1 + rng() % (len - 1), rec + len, static_cast<uint8_t>(rng())); break;
    default: break;
  }
  rec[0] = static_cast<uint8_t>(1 + rng() % len);
}

class PathAgreement : public testing::TestWithParam<Coding> {};

TEST_P(PathAgreement, EncodeAndDecodeAsTheScalarPath) {
  const std::vector<SimdPath> paths = vectorPaths();
  if (paths.empty()) GTEST_SKIP() << "no vector path on this processor";
  const Coding c = GetParam();
  const ModeParams& m = modeParams(c);
  const int ci = static_cast<int>(c);
  const CodingKernels& ref = *codingKernels(SimdPath::Scalar);
  std::mt19937 rng(7 + ci);
  for (int i = 0; i < 30000; ++i) {
    uint8_t rec[kRecBuf] = {};
    fillRecord(rng, i, rec, m.L);
    if (i % 4 < 2) setRecordCrc(rec, m.L);  // a record as written, for the paths that check it as they decode
    uint8_t want[kLineBuf] = {};
    const unsigned n = ref.encode[ci](rec, want);
    ASSERT_EQ(n, m.lineChars);
    // a line as written, or damaged: one byte changed, two swapped, or any
    // byte at all in one place
    uint8_t line[kLineBuf] = {};
    std::memcpy(line, want, n);
    if (i % 2) {
      const unsigned at = rng() % n;
      switch (i % 6) {
        case 1: line[at] = static_cast<uint8_t>(rng()); break;
        case 3: std::swap(line[at], line[(at + 1) % n]); break;
        default: line[at] = static_cast<uint8_t>(line[at] ^ (1u << (rng() % 8))); break;
      }
    }
    uint8_t refRec[kRecBuf] = {};
    const bool refOk = ref.decode[ci](line, refRec);
    if (i % 2 == 0) {
      ASSERT_TRUE(refOk);
      ASSERT_EQ(Bytes(rec, rec + m.L), Bytes(refRec, refRec + m.L));
    }
    for (SimdPath p : paths) {
      const CodingKernels& k = *codingKernels(p);
      uint8_t got[kLineBuf] = {};
      ASSERT_EQ(k.encode[ci](rec, got), n) << simdPathName(p);
      ASSERT_EQ(Bytes(got, got + n), Bytes(want, want + n)) << simdPathName(p) << " record " << i;
      uint8_t back[kRecBuf] = {};
      // garbage after the line's characters is not looked at
      uint8_t ln[kLineBuf];
      std::memcpy(ln, line, n);
      for (size_t k2 = n; k2 < kLineBuf; ++k2) ln[k2] = static_cast<uint8_t>(rng());
      const bool ok = k.decode[ci](ln, back);
      ASSERT_EQ(ok, refOk) << simdPathName(p) << " record " << i;
      if (ok) {
        ASSERT_EQ(Bytes(back, back + m.L), Bytes(refRec, refRec + m.L)) << simdPathName(p) << " record " << i;
      }
      if (const auto checked = k.decodeChecked[ci]) {
        uint8_t got2[kRecBuf] = {};
        ASSERT_EQ(checked(ln, got2), refOk && recordCrcOk(refRec, m.L)) << simdPathName(p) << " record " << i;
        if (refOk) {
          ASSERT_EQ(Bytes(got2, got2 + m.L), Bytes(refRec, refRec + m.L)) << simdPathName(p) << " record " << i;
        }
      }
    }
  }
}

// A path's runs of data records (made, checked and coded in one pass) give
// the lines, payload registers and block sums of the records made one by one.
TEST_P(PathAgreement, RunsOfRecordsAsMadeOneByOne) {
  const Coding c = GetParam();
  const ModeParams& m = modeParams(c);
  const int ci = static_cast<int>(c);
  const CodingKernels& ref = *codingKernels(SimdPath::Scalar);
  uint16_t heads[kMaxRecord + 1];
  for (unsigned s = 0; s <= m.P; ++s) {
    const uint8_t b = static_cast<uint8_t>(s);
    heads[s] = payloadShift(m)(crc16Update(0xFFFF, &b, 1));
  }
  unsigned tried = 0;
  for (SimdPath p : vectorPaths()) {
    const auto rows = codingKernels(p)->codeRows[ci];
    if (!rows) continue;
    ++tried;
    SCOPED_TRACE(simdPathName(p));
    std::mt19937 rng(3 + ci);
    // a whole block in runs cut at random places, the last run up to its end
    for (int round = 0; round < 200; ++round) {
      const Bytes data = xorshift(100 + static_cast<uint32_t>(round), m.P * m.P);
      CheckSums want(m), got(m);
      alignas(64) uint8_t col[128] = {}, diag[128] = {};
      for (unsigned s = 1; s <= m.P;) {
        const unsigned count = std::min<unsigned>(m.P + 1 - s, 1 + rng() % kRunMost);
        const uint8_t* payload = data.data() + (s - 1) * m.P;
        Bytes lines(count * (m.lineChars + 1) + kLinePad, 0), expected;
        uint16_t pieces[kRunMost];
        uint16_t file = static_cast<uint16_t>(rng()), fileWant = file;
        rows({payload, s, count, heads, lines.data(), pieces, &file, col, diag});
        fileWant = crc16Update(fileWant, payload, count * m.P);
        ASSERT_EQ(file, fileWant) << "the file's register over the run from " << s;
        for (unsigned k = 0; k < count; ++k) {
          uint8_t rec[kRecBuf] = {};
          rec[0] = static_cast<uint8_t>(s + k);
          std::memcpy(rec + 1, payload + k * m.P, m.P);
          setRecordCrc(rec, m.L);
          want.addRow(s + k, rec);
          uint8_t line[kLineBuf];
          const unsigned n = ref.encode[ci](rec, line);
          expected.insert(expected.end(), line, line + n);
          expected.push_back('\n');
          ASSERT_EQ(pieces[k], crc16Update(0, payload + k * m.P, m.P)) << "record " << s + k;
        }
        lines.resize(expected.size());
        ASSERT_EQ(lines, expected) << "run from " << s << " of " << count;
        s += count;
      }
      got.addSums(col, diag);
      uint8_t vw[kRecBuf] = {}, vg[kRecBuf] = {}, dw[kRecBuf] = {}, dg[kRecBuf] = {};
      want.finishV(vw);
      got.finishV(vg);
      want.finishD(dw);
      got.finishD(dg);
      ASSERT_EQ(Bytes(vg, vg + m.L), Bytes(vw, vw + m.L)) << "round " << round;
      ASSERT_EQ(Bytes(dg, dg + m.L), Bytes(dw, dw + m.L)) << "round " << round;
    }
  }
  if (!tried) GTEST_SKIP() << "no path on this processor codes runs of records";
}

// The text of data records a path codes in runs: the same as the scalar
// path's, record by record, whatever the title lines, the short last block
// and the pieces the stream comes in.
struct TextOut {
  Bytes text;
  size_t len = 0;
  uint8_t* reserve(size_t n) {
    text.resize(len + n);
    return text.data() + len;
  }
  void commit(size_t n) { len += n; }
  void append(std::string_view s) {
    std::memcpy(reserve(s.size()), s.data(), s.size());
    commit(s.size());
  }
  Bytes bytes() const { return Bytes(text.begin(), text.begin() + static_cast<long>(len)); }
};

Bytes dataRecordsText(const CodingKernels& k, const ModeParams& m, unsigned interval, const Bytes& stream,
                      const std::vector<size_t>& cuts, uint16_t& crc) {
  const StreamSetup setup(m, interval, "--- t (", "/9) ---\n", stream.size() - 2, k);
  TextOut out;
  unsigned counter = 5;
  Lines<TextOut> lines(setup, out, counter);
  DataCoder<TextOut> coder(setup, lines, 0);
  Crc16 c(0);
  size_t at = 0;
  for (size_t cut : cuts) {
    // (the payloads are read with room after them, as the encoders keep it)
    Bytes piece(stream.begin() + static_cast<long>(at * m.P), stream.begin() + static_cast<long>(cut * m.P));
    piece.resize(piece.size() + kPayloadCopy);
    coder.code(piece.data(), cut - at, &c);
    at = cut;
  }
  lines.close();
  crc = c.reg();
  return out.bytes();
}

TEST_P(PathAgreement, DataRecordsInRunsAsOneByOne) {
  const Coding c = GetParam();
  const ModeParams& m = modeParams(c);
  const CodingKernels& ref = *codingKernels(SimdPath::Scalar);
  std::mt19937 rng(17);
  unsigned tried = 0;
  for (SimdPath p : vectorPaths()) {
    const CodingKernels& k = *codingKernels(p);
    if (!k.codeRows[static_cast<int>(c)]) continue;
    ++tried;
    SCOPED_TRACE(simdPathName(p));
    for (const unsigned records : {1u, m.P - 1, m.P, m.P + 1, 3 * m.P + 7}) {
      // the stream's bytes: whole records (a file of records * P - 2 bytes and its CRC)
      const Bytes stream = xorshift(records * 31 + m.P, size_t{records} * m.P);
      for (const unsigned interval : {0u, 1u, 2u, 7u, 50u}) {
        std::vector<size_t> cuts;
        for (size_t at = 0; at < records;) cuts.push_back(at = std::min<size_t>(records, at + 1 + rng() % 70));
        uint16_t want = 0, got = 0;
        const Bytes a = dataRecordsText(ref, m, interval, stream, cuts, want);
        const Bytes b = dataRecordsText(k, m, interval, stream, cuts, got);
        ASSERT_EQ(b, a) << records << " records, a title line every " << interval;
        ASSERT_EQ(got, want);
      }
    }
  }
  if (!tried) GTEST_SKIP() << "no path on this processor codes runs of records";
}

std::string codingName(const testing::TestParamInfo<Coding>& i) {
  const char* const names[4] = {"jis7", "jis8", "sjis", "nkana"};
  return names[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Codings, PathAgreement, testing::ValuesIn(kCodings), codingName);

// Lines of every character the codings may hold at every place, decoded by
// each path: the scalar path's verdict stands.
TEST(PathAgreement, ArbitraryLinesAreJudgedAlike) {
  const std::vector<SimdPath> paths = vectorPaths();
  if (paths.empty()) GTEST_SKIP() << "no vector path on this processor";
  std::mt19937 rng(99);
  const CodingKernels& ref = *codingKernels(SimdPath::Scalar);
  for (Coding c : kCodings) {
    const int ci = static_cast<int>(c);
    const ModeParams& m = modeParams(c);
    for (int i = 0; i < 20000; ++i) {
      uint8_t rec[kRecBuf] = {};
      fillRecord(rng, i, rec, m.L);
      uint8_t line[kLineBuf] = {};
      ref.encode[ci](rec, line);
      // characters taken from other places of valid lines: mostly valid, in wrong states
      for (int k = 0; k < 1 + i % 4; ++k) line[rng() % m.lineChars] = line[rng() % m.lineChars];
      uint8_t want[kRecBuf] = {};
      const bool refOk = ref.decode[ci](line, want);
      for (SimdPath p : paths) {
        uint8_t got[kRecBuf] = {};
        const bool ok = codingKernels(p)->decode[ci](line, got);
        ASSERT_EQ(ok, refOk) << simdPathName(p) << " coding " << ci << " line " << i;
        if (ok) {
          ASSERT_EQ(Bytes(got, got + m.L), Bytes(want, want + m.L)) << simdPathName(p);
        }
      }
    }
  }
}

TEST(PathAgreement, CrcByCarrylessMultiplicationAsByTable) {
  if (!clmulSupported()) GTEST_SKIP() << "no carry-less multiplication on this processor";
  const CrcKernels& table = *crcKernels(SimdPath::Scalar);
  const Bytes data = xorshift(11, 5000);
  const Bytes check = bytesOf("123456789ABCDEFGHIJ");
  ASSERT_FALSE(vectorPaths().empty());
  for (SimdPath p : vectorPaths()) {
    SCOPED_TRACE(simdPathName(p));
    const CrcKernels& clmul = *crcKernels(p);
    ASSERT_NE(&clmul, &table);
    std::mt19937 rng(5);
    for (size_t n = 0; n < 600; ++n) {
      const uint16_t start = static_cast<uint16_t>(rng());
      const size_t at = rng() % 64;
      ASSERT_EQ(clmul.update(start, data.data() + at, n), table.update(start, data.data() + at, n)) << n;
    }
    ASSERT_EQ(clmul.update(0xFFFF, data.data(), data.size()), table.update(0xFFFF, data.data(), data.size()));
    EXPECT_EQ(clmul.update(0xFFFF, check.data(), check.size()), table.update(0xFFFF, check.data(), check.size()));
    // the fixed lengths (payloads, whole records), at every start within a
    // vector; the bytes after them are read but never counted
    const std::pair<size_t, CrcKernels::Fixed CrcKernels::*> fixed[] = {
        {60, &CrcKernels::of60}, {66, &CrcKernels::of66}, {70, &CrcKernels::of70},
        {63, &CrcKernels::of63}, {69, &CrcKernels::of69}, {73, &CrcKernels::of73}};
    for (const auto& [n, f] : fixed)
      for (size_t at = 0; at < 64; ++at) {
        Bytes d(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + 96));
        const uint16_t want = table.update(0, d.data(), n);
        ASSERT_EQ((clmul.*f)(d.data()), want) << n << " at " << at;
        for (size_t k = n; k < d.size(); ++k) d[k] = static_cast<uint8_t>(~d[k]);
        ASSERT_EQ((clmul.*f)(d.data()), want) << n << " at " << at;
        ASSERT_EQ((table.*f)(d.data()), want) << n << " at " << at;
      }
  }
}

}  // namespace
}  // namespace ish32::test
