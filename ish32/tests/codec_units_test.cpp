// CRCs, the character codings and time stamps.
#include <gtest/gtest.h>

#include <random>

#include "codec_test_support.h"
#include "coding.h"
#include "crc.h"
#include "records.h"

namespace ish32::test {
namespace {

// A bit-by-bit CRC-16 to compare the library's crc16 with: highest bit first, polynomial 0x1021,
// register starting at 0xFFFF and inverted at the end. Empty input therefore gives 0xFFFF ^ 0xFFFF
// = 0, the value the test below expects for no bytes.
uint16_t crc16Bitwise(const Bytes& b) {
  uint16_t r = 0xFFFF;
  for (uint8_t c : b) {
    r ^= static_cast<uint16_t>(c << 8);
    for (int i = 0; i < 8; ++i) r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
  }
  return static_cast<uint16_t>(r ^ 0xFFFF);
}

TEST(Crc, KnownValues) {
  const Bytes check = bytesOf("123456789");
  EXPECT_EQ(crc16(check.data(), check.size()), 0xD64E);
  EXPECT_EQ(crc16(nullptr, 0), 0x0000);
  const Bytes abc = bytesOf("abc");
  EXPECT_EQ(crc16(abc.data(), abc.size()), 0xAEB5);
  Crc32 c;
  c.update(check.data(), check.size());
  EXPECT_EQ(c.value(), 0xCBF43926u);
  // The lengths fall below, at and just above 8 as well as far beyond it. Each length is also the
  // seed, so none may be 0.
  for (size_t n : {1u, 7u, 8u, 9u, 63u, 1000u}) {
    const Bytes r = xorshift(static_cast<uint32_t>(n), n);
    EXPECT_EQ(crc16(r.data(), r.size()), crc16Bitwise(r)) << n;
  }
}

// A register joined to a piece of any length by the piece's register from
// zero gives the register over both, as one pass does.
TEST(Crc, JoinedPiecesOfAnyLength) {
  const Bytes a = xorshift(5, 1000);
  // Length 0 checks that joining an empty piece leaves the register as it was. The seed below is n
  // + 1 because xorshift needs a nonzero one.
  for (size_t n : {0u, 1u, 66u, 4356u, 1u << 20, (1u << 20) + 13}) {
    const Bytes b = xorshift(static_cast<uint32_t>(n + 1), n);
    Crc16 whole;
    whole.update(a.data(), a.size());
    whole.update(b.data(), b.size());
    // The piece starts from 0 and not from the usual start value, which joined already contains;
    // starting both from it would count it twice.
    Crc16 joined, piece(0);
    joined.update(a.data(), a.size());
    piece.update(b.data(), b.size());
    joined.append(piece.reg(), uint64_t{n});
    EXPECT_EQ(joined.value(), whole.value()) << n;
  }
}

TEST(Crc, RecordResidue) {
  // Record number 1, the bytes of "abc", then their CRC-16 0xAEB5 with the high byte first; the
  // rest is zero padding.
  uint8_t rec[63] = {1, 0x61, 0x62, 0x63, 0xAE, 0xB5};
  setRecordCrc(rec, 63);
  EXPECT_EQ(rec[61], 0x0F);
  EXPECT_EQ(rec[62], 0xF4);
  EXPECT_TRUE(recordCrcOk(rec, 63));
  // One flipped bit has to be enough to make the record fail.
  rec[5] ^= 1;
  EXPECT_FALSE(recordCrcOk(rec, 63));
}

// The first characters of data record 1 of "abc" in each coding.
struct TraceCase {
  Coding coding;
  Bytes start;
};

class CodingTrace : public testing::TestWithParam<TraceCase> {};

TEST_P(CodingTrace, FirstCharacters) {
  uint8_t rec[kMaxRecord] = {1, 0x61, 0x62, 0x63, 0xAE, 0xB5};
  const ModeParams& m = modeParams(GetParam().coding);
  // The CRC depends on the record length L of the mode, so it is set here for each coding and not
  // stored with the shared start bytes.
  setRecordCrc(rec, m.L);
  uint8_t line[kMaxLine];
  ASSERT_EQ(encodeRecord(m.coding, rec, line), m.lineChars);
  EXPECT_EQ(Bytes(line, line + GetParam().start.size()), GetParam().start);
  EXPECT_EQ(recordNumberOfFirstChar(m.coding, line[0]), 1);
}

INSTANTIATE_TEST_SUITE_P(Codings, CodingTrace,
                         testing::Values(TraceCase{Coding::Jis7, {0x22, 0x26, 0x49, 0x3B, 0x4B, 0x4E}},
                                         TraceCase{Coding::Jis8, {0x25, 0x76, 0x32}},
                                         TraceCase{Coding::ShiftJis, {0x25, 0xA3, 0xC5, 0x92, 0xF0}},
                                         TraceCase{Coding::NonKana, {0x22, 0x6B, 0x68, 0x9D, 0x94}}));

// Lead bytes of double-byte Shift-JIS characters. The gap from 0xA0 to 0xDF is left out because
// half-width katakana, which take one byte, lie there.
bool isLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

class CodingProperty : public testing::TestWithParam<Coding> {};

// Random records come back, and every line uses only the coding's characters.
TEST_P(CodingProperty, RandomRecordsRoundTripInTheirCharacterSet) {
  const ModeParams& m = modeParams(GetParam());
  std::mt19937 rng(42);
  for (int i = 0; i < 20000; ++i) {
    uint8_t rec[kMaxRecord] = {};
    for (unsigned k = 0; k < m.L; ++k) rec[k] = static_cast<uint8_t>(rng());
    // Every third record is filled with one value, by turns 0x00 and 0xFF: i = 0 gives zeros, i =
    // 3 gives 0xFF, i = 6 zeros again. These reach the extremes that random bytes hardly ever
    // produce.
    if (i % 3 == 0) std::fill(rec + 1, rec + m.L, i % 2 ? 0xFF : 0x00);
    // Set after the fill, so the record number stays within 1 to L even in the uniform records.
    rec[0] = static_cast<uint8_t>(1 + rng() % m.L);
    uint8_t line[kMaxLine], back[kMaxRecord];
    const unsigned n = encodeRecord(m.coding, rec, line);
    ASSERT_EQ(n, m.lineChars);
    ASSERT_TRUE(decodeRecord(m.coding, line, n, back));
    ASSERT_EQ(Bytes(rec, rec + m.L), Bytes(back, back + m.L));
    bool second = false;
    for (unsigned k = 0; k < n; ++k) {
      const uint8_t c = line[k];
      ASSERT_TRUE(c > 0x20 && c != 0x7F) << k;
      if (m.coding == Coding::Jis7) {
        ASSERT_TRUE(c < 0x7F && c != '#' && c != '.' && c != '`');
      }
      if (m.coding == Coding::Jis8) {
        ASSERT_TRUE(c < 0x7F || (c >= 0xA1 && c <= 0xDF));
      }
      if (m.coding == Coding::ShiftJis || m.coding == Coding::NonKana) {
        // The second byte has to be judged before the lead test, since the ranges overlap: 0x81
        // can be a lead byte or a trail byte, and only its position tells which.
        if (second) {
          ASSERT_TRUE(c >= 0x40 && c != 0x7F && c <= 0xFC);
          second = false;
        } else {
          second = isLead(c);
          if (m.coding == Coding::NonKana) {
            // The ban applies to first bytes only; the same values are allowed as the second half
            // of a double-byte character.
            ASSERT_FALSE(c >= 0xA1 && c <= 0xDF) << "half-width katakana";
          }
        }
      }
    }
    ASSERT_FALSE(second) << "line ends inside a double-byte character";
  }
}

INSTANTIATE_TEST_SUITE_P(Codings, CodingProperty,
                         testing::Values(Coding::Jis7, Coding::Jis8, Coding::ShiftJis, Coding::NonKana));

TEST(Coding, RejectsWhatTheCodingCannotProduce) {
  uint8_t rec[kMaxRecord] = {5, 1, 2, 3};
  setRecordCrc(rec, 63);
  uint8_t line[kMaxLine], back[kMaxRecord];
  encodeRecord(Coding::Jis7, rec, line);
  EXPECT_FALSE(decodeRecord(Coding::Jis7, line, 77, back));  // too short
  // '~' is the last of the 91 characters Jis7 uses and stands for 90. Two of them make 8280, more
  // than the 13 bits of a pair can hold, so the line is refused although its length and characters
  // are valid.
  line[4] = '~';
  line[5] = '~';  // 90*91+90 >= 8192
  EXPECT_FALSE(decodeRecord(Coding::Jis7, line, 78, back));
  // Encoding afresh removes the previous damage, so that each refusal has a single cause.
  encodeRecord(Coding::Jis7, rec, line);
  line[40] = '#';
  EXPECT_FALSE(decodeRecord(Coding::Jis7, line, 78, back));
  encodeRecord(Coding::NonKana, rec, line);
  line[3] = 0xB1;  // half-width katakana
  EXPECT_FALSE(decodeRecord(Coding::NonKana, line, 79, back));
}

// Sets the time zone for one test and puts the old one back at the end. TZ belongs to the whole
// process, so scopes must nest and must not overlap between threads.
class TzScope {
 public:
  explicit TzScope(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TzScope() {
    // An unset TZ and an empty one mean different zones, so had_ keeps them apart.
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(Timestamp, EncodesLocalTimeWithZone) {
  // POSIX counts zone offsets westwards, so "JST-9" lies nine hours east of UTC; zoneWest has the
  // same sense, giving -9 * 3600 = -32400.
  TzScope tz("JST-9");
  const DosStamp s = dosStampFromTime(1714946890);
  // The fields are year 44 after 1980, month 5, day 6, hour 7, minute 8 and 5 for the seconds,
  // which are kept halved. The time here has even seconds, so it survives the way back exactly.
  EXPECT_EQ(s.dosTime, 0x58A63905u);
  EXPECT_EQ(s.zoneWest, -32400);
  EXPECT_EQ(timeFromDosStamp(s), 1714946890);
  // 0x0021 in the upper half is year 0, month 1, day 1: 1980-01-01 at midnight.
  EXPECT_EQ(dosStampFromTime(0).dosTime, 0x00210000u);  // before 1980: the first DOS day
}

TEST(Timestamp, ZoneBytesWinOverTheLocalZone) {
  TzScope tz("America/New_York");
  EXPECT_EQ(timeFromDosStamp({0x58A63905u, -32400}), 1714946890);
  const DosStamp summer = dosStampFromTime(1719849600);  // 2024-07-01 16:00Z = 12:00 EDT
  EXPECT_EQ(summer.dosTime >> 11 & 0x1F, 12u);
  EXPECT_EQ(summer.zoneWest, 14400);
}

// Noon in July and noon in January must come out four and five hours behind UTC, so the offset has
// to follow the stamp's own date and not today's.
TEST(Timestamp, WithoutZoneBytesDaylightSavingComesFromTheRules) {
  TzScope tz("America/New_York");
  // 2024-07-01 12:00:00 and 2024-01-15 12:00:00, no zone bytes
  const uint32_t july = (44u << 25) | (7u << 21) | (1u << 16) | (12u << 11);
  const uint32_t january = (44u << 25) | (1u << 21) | (15u << 16) | (12u << 11);
  EXPECT_EQ(timeFromDosStamp({july, std::nullopt}), 1719849600);     // 16:00Z (EDT)
  EXPECT_EQ(timeFromDosStamp({january, std::nullopt}), 1705338000);  // 17:00Z (EST)
  FileInfo f;
  // Without hasTime there is no time at all, whatever the stamp holds.
  EXPECT_FALSE(f.mtime().has_value());
  f.hasTime = true;
  f.stamp = {july, std::nullopt};
  EXPECT_EQ(f.mtime(), 1719849600);
}

}  // namespace
}  // namespace ish32::test
