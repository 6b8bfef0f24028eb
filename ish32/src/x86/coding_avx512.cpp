// The AVX-512 path: the record coding on 512-bit vectors (this file is built
// with -mavx512f -mavx512bw -mavx512vl -mavx512vbmi -mavx512vbmi2, and
// -mvpclmulqdq -mpclmul for the CRC of the records it makes itself). A line
// is one vector and a part of another. The bits of each character are taken
// from the record by a byte gather and 8-bit windows at any bit offset
// (vpmultishiftqb), or put back by multiplications within 16, 32 and 64 bits
// and a byte gather; every alphabet of up to 128 characters is one look-up
// in two registers (vpermi2b), one of 256 two; compares give bit masks
// directly, which the serial parts (coding_masks.h) work on and which pick
// the characters.
#include <immintrin.h>

#include <array>
#include <cstring>

#include "alphabets.h"
#include "coding_kernels.h"
#include "coding_masks.h"
#include "x86/clmul.h"
#include "x86/paths.h"

// GCC 12 takes the "undefined" operand its own AVX-512 intrinsics pass for
// lanes they do not keep for a value read uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace ish32::avx512 {
namespace {

using Z = __m512i;
using masks::M128;
using Table = std::array<uint8_t, 64>;

inline Z load(const uint8_t* p) { return _mm512_loadu_si512(p); }
inline Z at(const Table& t) { return _mm512_load_si512(t.data()); }
inline Z b8(int c) { return _mm512_set1_epi8(static_cast<char>(c)); }
inline Z w16(int c) { return _mm512_set1_epi16(static_cast<short>(c)); }
inline void store(uint8_t* p, Z v) { _mm512_storeu_si512(p, v); }
// A record is stored 32 bytes at a time: a 64-byte store that does not lie on
// 32 bytes' bounds is split where a read of 16 bytes of it (the record check,
// crc.h) cannot take its bytes from it, and waits until it is written.
inline void storeRec(uint8_t* p, Z v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_castsi512_si256(v));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), _mm512_extracti64x4_epi64(v, 1));
}
inline void store16(uint8_t* p, Z v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_castsi512_si128(v)); }
inline void store32(uint8_t* p, Z v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_castsi512_si256(v)); }
// The low n bits.
constexpr uint64_t low(unsigned n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// A record of L bytes in two vectors, bytes 0..63 and 64..127, zeros after it.
struct Rec {
  Z lo, hi;
};
template <unsigned L>
inline Rec loadRecord(const uint8_t* rec) {
  return {L > 63 ? load(rec) : _mm512_maskz_loadu_epi8(low(L), rec), _mm512_maskz_loadu_epi8(low(L > 64 ? L - 64 : 0), rec + 64)};
}

// ---------------------------------------------------------------------------
// Tables, all made at compile time.

// 64 bytes of f(j).
template <class F>
constexpr Table bytesOf(F f) {
  Table t{};
  for (unsigned j = 0; j < 64; ++j) t[j] = static_cast<uint8_t>(f(j));
  return t;
}

// An alphabet's characters by index (zero past its end), and its inverse
// by character (FF: not in it), in parts of 64.
template <size_t N, size_t Parts>
struct Lut {
  alignas(64) std::array<Table, Parts> part{};
};
template <size_t Parts, size_t N>
constexpr Lut<N, Parts> charsOf(const alpha::Alphabet<N>& a) {
  Lut<N, Parts> l;
  for (size_t i = 0; i < N && i < 64 * Parts; ++i) l.part[i / 64][i % 64] = a.chars[i];
  return l;
}
template <size_t N>
constexpr Lut<N, 4> inverseOf(const alpha::Alphabet<N>& a) {
  Lut<N, 4> l;
  for (unsigned c = 0; c < 256; ++c) l.part[c / 64][c % 64] = static_cast<uint8_t>(a.inv[c] >= 0 ? a.inv[c] : 0xFF);
  return l;
}

alignas(64) constexpr auto kA = charsOf<2>(alpha::A);
alignas(64) constexpr auto kK = charsOf<2>(alpha::K);
alignas(64) constexpr auto kN = charsOf<2>(alpha::N);
alignas(64) constexpr auto kS1 = charsOf<3>(alpha::S1);
alignas(64) constexpr auto kS2 = charsOf<3>(alpha::S2);
alignas(64) constexpr auto kInvA = inverseOf(alpha::A);
alignas(64) constexpr auto kInvK = inverseOf(alpha::K);
alignas(64) constexpr auto kInvN = inverseOf(alpha::N);
alignas(64) constexpr auto kInvS1 = inverseOf(alpha::S1);
alignas(64) constexpr auto kInvS2 = inverseOf(alpha::S2);

// Look-ups: by the low 7 bits of the index in 128 entries; by the index
// below 192 in 192; by all 8 bits in 256.
template <size_t N, size_t P>
inline Z lut128(Z x, const Lut<N, P>& t) {
  return _mm512_permutex2var_epi8(at(t.part[0]), x, at(t.part[1]));
}
template <size_t N>
inline Z lut192(Z x, const Lut<N, 3>& t) {
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lut128(x, t), _mm512_permutexvar_epi8(x, at(t.part[2])));
}
template <size_t N>
inline Z lut256(Z x, const Lut<N, 4>& t) {
  const Z hi = _mm512_permutex2var_epi8(at(t.part[2]), x, at(t.part[3]));
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lut128(x, t), hi);
}

// Lanes whose byte is a lead byte (80-9F, E0-E9).
inline uint64_t leadsOf(Z c) {
  return _mm512_cmple_epu8_mask(_mm512_sub_epi8(c, b8(0x80)), b8(0x1F)) |
         _mm512_cmple_epu8_mask(_mm512_sub_epi8(c, b8(0xE0)), b8(0x09));
}

// 8-bit windows at bits 0, 7, 14 ... 49 of each 64 bits: eight 7-bit groups.
alignas(64) constexpr Table kWindows7 = bytesOf([](unsigned j) { return 7 * (j % 8); });
// Each 64 bits from 7 bytes on from 7 m (a multiple of 7 from `base`).
constexpr Table gather7(int base) {
  return bytesOf([base](unsigned j) { return (base + 7 * static_cast<int>(j / 8) + static_cast<int>(j % 8)) & 63; });
}
alignas(64) constexpr Table kGather7 = gather7(0);
alignas(64) constexpr Table kGather7From1 = gather7(1);
// the same from a byte of the record in two vectors
constexpr Table gather7Of(int base) {
  return bytesOf([base](unsigned j) { return (base + 7 * static_cast<int>(j / 8) + static_cast<int>(j % 8)) & 127; });
}
alignas(64) constexpr Table kGather7From56 = gather7Of(56), kGather7From57 = gather7Of(57);

// 8 groups of 7 bits (one a byte, below 128) into the low 56 bits of each 64.
inline Z pack56(Z g) {
  const Z w = _mm512_ternarylogic_epi64(w16(0x007F), g, _mm512_srli_epi16(g, 1), 0xCA);  // 14 bits a word
  const Z d = _mm512_madd_epi16(w, _mm512_set1_epi32(0x40000001));                     // 28 bits a dword
  return _mm512_ternarylogic_epi64(_mm512_set1_epi64(0x0FFFFFFF), d, _mm512_srli_epi64(d, 4), 0xCA);
}

// ---------------------------------------------------------------------------
// The CRC of a record in the vectors it was made in (the path takes
// VPCLMULQDQ): a decode kernel checks its record's CRC as it stores it, with
// no read of what it stored.

// The byte shuffles of the first four blocks of N bytes: each reversed, the
// last one cut at N.
template <unsigned N>
constexpr Table blockShuffles() {
  return bytesOf([](unsigned j) {
    const unsigned k = j / 16, last = (N + 15) / 16 - 1;
    return static_cast<uint8_t>(crcdetail::kC.tail[k < last ? 0 : N % 16][j % 16]);
  });
}
template <unsigned N>
alignas(64) inline constexpr Table kBlockShuffles = blockShuffles<N>();

// The register from zero over N bytes (N <= 80) held in lo (0..63) and hi (64..).
template <unsigned N>
inline uint16_t registerOf(Z lo, Z hi) {
  constexpr auto& f = crcdetail::kFromStart<N>;
  const Z y = _mm512_shuffle_epi8(lo, at(kBlockShuffles<N>));
  const Z k = _mm512_loadu_si512(f.block[0].data());
  const Z z = _mm512_xor_si512(_mm512_clmulepi64_epi128(y, k, 0x00), _mm512_clmulepi64_epi128(y, k, 0x11));
  const __m256i h = _mm256_xor_si256(_mm512_castsi512_si256(z), _mm512_extracti64x4_epi64(z, 1));
  __m128i sum = _mm_xor_si128(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
  if constexpr (N > 64) sum = _mm_xor_si128(sum, x86::fold(_mm_shuffle_epi8(_mm512_castsi512_si128(hi), x86::blockShuffle<N>(4)), f.block[4]));
  return x86::reduce(sum);
}
// What a right record of L bytes leaves from zero: 1D0F from FFFF.
template <unsigned L>
inline constexpr uint16_t kResidue = static_cast<uint16_t>(0x1D0F ^ crcdetail::mulMod(0xFFFF, crcdetail::xPow(8 * L)));
template <unsigned L>
inline bool crcRight(Z lo, Z hi) { return registerOf<L>(lo, hi) == kResidue<L>; }

// ---------------------------------------------------------------------------
// jis7: 4 characters of 6 bits, then 37 pairs of a 13-bit value. The
// characters go in 16-bit lanes two at a time: lanes 0 and 1 the first four
// (6 bits each byte), lane j >= 2 value j - 2 (its quotient by 91 and
// remainder). Lane j of 64 bits m (lanes 4m..4m+3) takes its bits from 8
// bytes from the byte where lane 4m's bits start.

struct Jis7Layout {
  unsigned start[10];  // first bit of the 64 bits m
};
constexpr Jis7Layout jis7Layout() {
  Jis7Layout l{};
  l.start[0] = 0;
  for (unsigned m = 1; m < 10; ++m) l.start[m] = 52 * m - 2;  // value 4m - 2 at 24 + 13 (4m - 2)
  return l;
}
constexpr Jis7Layout kJis7 = jis7Layout();

// the gather (from a load at `from`) and the windows of the 64 bits m0 .. m0 + 7
constexpr Table jis7Gather(unsigned m0, unsigned from) {
  return bytesOf([=](unsigned j) {
    const unsigned m = m0 + j / 8;
    return m < 10 ? (kJis7.start[m] / 8 - from + j % 8) & 127 : 0;
  });
}
constexpr Table jis7Windows(unsigned m0) {
  return bytesOf([=](unsigned j) {
    const unsigned m = m0 + j / 8, k = (j % 8) / 2, hi = j % 2;
    if (m >= 10) return 0u;
    if (m == 0 && k < 2) return 12 * k + 6 * hi;  // the first four characters
    const unsigned bit = m == 0 ? 24 + 13 * (k - 2) : kJis7.start[m] % 8 + 13 * k;
    return bit + 8 * hi;
  });
}
alignas(64) constexpr Table kJis7Gather0 = jis7Gather(0, 0), kJis7Gather1 = jis7Gather(8, 0);
alignas(64) constexpr Table kJis7Windows0 = jis7Windows(0), kJis7Windows1 = jis7Windows(8);
alignas(64) constexpr Table kJis7Mask0 = bytesOf([](unsigned j) { return j < 4 ? 0x3F : j % 2 ? 0x1F : 0xFF; });

inline Z jis7Chars(Z v) {
  const Z q = _mm512_srli_epi16(_mm512_mulhi_epu16(v, w16(2881)), 2);  // v / 91 for v < 8192
  const Z r = _mm512_sub_epi16(v, _mm512_mullo_epi16(q, w16(91)));
  return _mm512_or_si512(q, _mm512_slli_epi16(r, 8));
}

unsigned encJis7(Rec r, uint8_t* o) {
  const Z v0 = _mm512_and_si512(
      _mm512_multishift_epi64_epi8(at(kJis7Windows0), _mm512_permutexvar_epi8(at(kJis7Gather0), r.lo)), at(kJis7Mask0));
  const Z v1 = _mm512_and_si512(
      _mm512_multishift_epi64_epi8(at(kJis7Windows1), _mm512_permutex2var_epi8(r.lo, at(kJis7Gather1), r.hi)),
      w16(0x1FFF));
  // lanes 0 and 1 are characters already
  store(o, lut128(_mm512_mask_blend_epi16(0x3, jis7Chars(v0), v0), kA));
  store32(o + 64, lut128(jis7Chars(v1), kA));
  return 78;
}

// Decoding: indices to 16-bit lanes (91 first + second, or the first four as
// 12 bits of two), to 32 bits of two lanes, to 50 or 52 bits of four; those
// shifted to their place in a byte and gathered, the 64 bits m of one parity
// at a time (neighbours share a byte).
alignas(64) constexpr Table kJis7Weights0 = bytesOf([](unsigned j) { return j < 4 ? (j % 2 ? 64 : 1) : (j % 2 ? 1 : 91); });
alignas(64) constexpr Table kJis7Weights1 = bytesOf([](unsigned j) { return j % 2 ? 1 : 91; });
struct Jis7Put {
  alignas(64) Table idx[2]{};
  uint64_t mask[2] = {0, 0};
  alignas(64) uint64_t lo[8]{}, hi[8]{}, lo1[8]{}, hi1[8]{};  // shifts of each 64 bits' halves
};
constexpr Jis7Put jis7Put() {
  Jis7Put p{};
  for (unsigned m = 0; m < 10; ++m) {
    const unsigned s = kJis7.start[m], off = s % 8, bits = (m == 0 ? 24 : 26) + 26, first = s / 8;
    const unsigned last = (s + bits - 1) / 8;
    for (unsigned b = first; b <= last && b < 64; ++b) {
      p.idx[m % 2][b] = static_cast<uint8_t>(8 * m + b - first);  // 64 and on: the second vector
      p.mask[m % 2] |= uint64_t{1} << b;
    }
    uint64_t* lo = m < 8 ? p.lo : p.lo1;
    uint64_t* hi = m < 8 ? p.hi : p.hi1;
    lo[m % 8] = off;
    hi[m % 8] = off + (m == 0 ? 24 : 26);
  }
  return p;
}
alignas(64) constexpr Jis7Put kJis7Put = jis7Put();

template <bool Check>
bool decJis7(const uint8_t* line, uint8_t* rec) {
  const Z c0 = load(line);
  const Z c1 = _mm512_mask_loadu_epi8(b8('!'), 0x3FFF, line + 64);  // past the line: index 0
  const Z i0 = lut128(c0, kInvA), i1 = lut128(c1, kInvA);
  // FF (not in A) or a character of 80 on
  uint64_t bad = _mm512_movepi8_mask(_mm512_ternarylogic_epi64(c0, i0, _mm512_or_si512(c1, i1), 0xFE));
  bad |= _mm512_mask_cmpgt_epu8_mask(0xF, i0, b8(63));  // the first four are 6 bits
  const Z w0 = _mm512_maddubs_epi16(i0, at(kJis7Weights0));
  const Z w1 = _mm512_maddubs_epi16(i1, at(kJis7Weights1));
  bad |= _mm512_mask_cmpgt_epu16_mask(~0x3u, w0, w16(8191)) | _mm512_cmpgt_epu16_mask(w1, w16(8191));
  const Z d0 = _mm512_madd_epi16(w0, _mm512_mask_set1_epi32(_mm512_set1_epi32(0x20000001), 0x1, 0x10000001));
  const Z d1 = _mm512_madd_epi16(w1, _mm512_set1_epi32(0x20000001));
  const Z low = _mm512_set1_epi64(0xFFFFFFFF);
  const Z q0 = _mm512_or_si512(_mm512_sllv_epi64(_mm512_and_si512(d0, low), _mm512_load_si512(kJis7Put.lo)),
                               _mm512_sllv_epi64(_mm512_srli_epi64(d0, 32), _mm512_load_si512(kJis7Put.hi)));
  const Z q1 = _mm512_or_si512(_mm512_sllv_epi64(_mm512_and_si512(d1, low), _mm512_load_si512(kJis7Put.lo1)),
                               _mm512_sllv_epi64(_mm512_srli_epi64(d1, 32), _mm512_load_si512(kJis7Put.hi1)));
  const Z r = _mm512_or_si512(_mm512_maskz_permutex2var_epi8(kJis7Put.mask[0], q0, at(kJis7Put.idx[0]), q1),
                              _mm512_maskz_permutex2var_epi8(kJis7Put.mask[1], q0, at(kJis7Put.idx[1]), q1));
  storeRec(rec, r);
  // bit 504, past the record, is zero in every genuine line
  const bool ok = !(bad | (_mm512_test_epi8_mask(r, r) >> 63));
  if constexpr (Check) return ok && crcRight<63>(r, _mm512_setzero_si512());
  return ok;
}

// ---------------------------------------------------------------------------
// jis8: 79 characters of 7 bits, 8 from each 7 bytes.

unsigned encJis8(Rec r, uint8_t* o) {
  // (the index's top bit is not looked at)
  const Z i0 = _mm512_multishift_epi64_epi8(at(kWindows7), _mm512_permutexvar_epi8(at(kGather7), r.lo));
  const Z i1 = _mm512_multishift_epi64_epi8(at(kWindows7), _mm512_permutex2var_epi8(r.lo, at(kGather7From56), r.hi));
  store(o, lut128(i0, kK));
  store32(o + 64, lut128(i1, kK));
  return 79;
}

// The 7 bytes of each 64 bits in a row: record bytes from `first` on, the
// 64 bits of two vectors.
constexpr Table compact7(unsigned first, unsigned skip) {
  return bytesOf([=](unsigned j) {
    const unsigned t = first + j - skip, m = t / 7;
    return j < skip ? 0u : m < 8 ? 8 * m + t % 7 : m < 16 ? 64 + 8 * (m - 8) + t % 7 : 0u;
  });
}
alignas(64) constexpr Table kCompact7Lo = compact7(0, 0), kCompact7Hi = compact7(64, 0);

template <bool Check>
bool decJis8(const uint8_t* line, uint8_t* rec) {
  const Z c0 = load(line);
  const Z c1 = _mm512_mask_loadu_epi8(b8('#'), 0x7FFF, line + 64);  // past the line: index 0
  const Z k0 = lut256(c0, kInvK), k1 = lut256(c1, kInvK);
  if (_mm512_movepi8_mask(_mm512_or_si512(k0, k1))) return false;  // FF: not a K character
  const Z q0 = pack56(k0), q1 = pack56(k1);
  const Z lo = _mm512_permutex2var_epi8(q0, at(kCompact7Lo), q1);
  const Z hi = _mm512_permutex2var_epi8(q0, at(kCompact7Hi), q1);
  storeRec(rec, lo);
  store16(rec + 64, hi);
  // bit 552, past the record, is zero in every genuine line
  const bool ok = _mm_extract_epi8(_mm512_castsi512_si128(hi), 5) == 0;
  if constexpr (Check) return ok && crcRight<69>(lo, hi);
  return ok;
}

// ---------------------------------------------------------------------------
// shift-jis: a jis8 character, 38 pairs of a 15-bit value, a last character of
// 7 bits. A value is taken from the 4 bytes from where it starts, by a
// funnel shift of two 16-bit lanes; its quotient and remainder by 182 are
// indices into S1 or S2, as the state says.

struct SjisTake {
  alignas(64) Table lo[2]{}, hi[2]{};
  alignas(64) uint16_t shift[2][32]{};
};
constexpr SjisTake sjisTake() {
  SjisTake t{};
  for (unsigned i = 0; i < 64; ++i) {
    const unsigned v = i / 32, lane = i % 32;
    if (v == 1 && lane >= 6) continue;
    const unsigned bit = 7 + 15 * i, byte = bit / 8;
    t.lo[v][2 * lane] = static_cast<uint8_t>(byte);
    t.lo[v][2 * lane + 1] = static_cast<uint8_t>(byte + 1);
    t.hi[v][2 * lane] = static_cast<uint8_t>(byte + 2);
    t.hi[v][2 * lane + 1] = static_cast<uint8_t>(byte + 3);
    t.shift[v][lane] = static_cast<uint16_t>(bit % 8);
  }
  return t;
}
alignas(64) constexpr SjisTake kSjisTake = sjisTake();

inline Z sjisSymbols(Rec r, unsigned v) {
  const Z a = _mm512_permutex2var_epi8(r.lo, at(kSjisTake.lo[v]), r.hi);
  const Z b = _mm512_permutex2var_epi8(r.lo, at(kSjisTake.hi[v]), r.hi);
  const Z val = _mm512_and_si512(_mm512_shrdv_epi16(a, b, _mm512_load_si512(kSjisTake.shift[v])), w16(0x7FFF));
  const Z q = _mm512_srli_epi16(_mm512_mulhi_epu16(val, w16(11523)), 5);  // val / 182 for val < 32768
  const Z rem = _mm512_sub_epi16(val, _mm512_mullo_epi16(q, w16(182)));
  return _mm512_or_si512(q, _mm512_slli_epi16(rem, 8));
}

// The record's bytes 0..7 and 64..71.
inline uint64_t front(Rec r) { return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(r.lo))); }
inline uint64_t back(Rec r) { return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(r.hi))); }

unsigned encShiftJis(Rec r, uint8_t* o) {
  const Z x0 = sjisSymbols(r, 0);  // characters 1..64
  const Z x1 = sjisSymbols(r, 1);
  const Z s10 = lut192(x0, kS1), s11 = lut192(x1, kS1);
  const M128 second = masks::secondBytes({leadsOf(s10), leadsOf(s11) & 0xFFF});
  store(o + 1, _mm512_mask_blend_epi8(second.lo, s10, lut192(x0, kS2)));
  store16(o + 65, _mm512_mask_blend_epi8(second.hi, s11, lut192(x1, kS2)));
  o[0] = alpha::K.chars[front(r) & 0x7F];
  const unsigned last = static_cast<unsigned>(_mm_extract_epi8(_mm512_castsi512_si128(r.hi), 8));  // byte 72
  o[77] = alpha::shiftJisLast((last >> 1) & 0x7F, second.hi >> 12 & 1);
  return 78;
}

// Decoding: 15-bit values two to 30 bits, two of those to 60; the 128 bits of
// each lane (8 values) moved up by 7 bits, to start at record byte 15 m, m
// the lane (bit 7 + 120 m); the 16th byte of a lane shares the next lane's
// first.
alignas(64) constexpr uint64_t kSjisUp[8] = {7, 3, 7, 3, 7, 3, 7, 3};
alignas(64) constexpr Table kSjisPutLo = bytesOf([](unsigned j) {
  const unsigned m = j / 15, t = j % 15;
  return m < 4 ? 16 * m + t : 64 + t;
});
alignas(64) constexpr Table kSjisSpillLo = bytesOf([](unsigned j) {
  const unsigned m = j / 15;
  return m >= 1 && j % 15 == 0 ? 16 * (m - 1) + 15 : 0;
});
constexpr uint64_t kSjisSpillMask = (uint64_t{1} << 15) | (uint64_t{1} << 30) | (uint64_t{1} << 45) | (uint64_t{1} << 60);
alignas(64) constexpr Table kSjisPutHi = bytesOf([](unsigned j) { return (4 + j) & 63; });  // bytes 64.. of lane 4

inline Z sjisPack(Z v) {
  const Z d = _mm512_ternarylogic_epi64(_mm512_set1_epi32(0x7FFF), v, _mm512_srli_epi32(v, 1), 0xCA);
  const Z q = _mm512_ternarylogic_epi64(_mm512_set1_epi64(0x3FFFFFFF), d, _mm512_srli_epi64(d, 2), 0xCA);
  return _mm512_or_si512(_mm512_sllv_epi64(q, _mm512_load_si512(kSjisUp)), _mm512_bslli_epi128(_mm512_srli_epi64(q, 57), 8));
}

template <bool Check>
bool decShiftJis(const uint8_t* line, uint8_t* rec) {
  const int v0 = alpha::K.inv[line[0]];
  if (v0 < 0) return false;
  const Z c0 = load(line + 1);                        // characters 1..64
  const Z c1 = _mm512_maskz_loadu_epi8(0xFFF, line + 65);  // 65..76
  const M128 second = masks::secondBytes({leadsOf(c0), leadsOf(c1) & 0xFFF});
  const Z x0 = _mm512_mask_blend_epi8(second.lo, lut256(c0, kInvS1), lut256(c0, kInvS2));
  const Z x1 = _mm512_mask_blend_epi8(second.hi, lut256(c1, kInvS1), lut256(c1, kInvS2));
  uint64_t bad = _mm512_cmpeq_epi8_mask(x0, b8(-1)) | _mm512_mask_cmpeq_epi8_mask(0xFFF, x1, b8(-1));
  const Z m0 = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(x0, w16(0xFF)), w16(182)), _mm512_srli_epi16(x0, 8));
  const Z m1 = _mm512_maskz_add_epi16(0x3F, _mm512_mullo_epi16(_mm512_and_si512(x1, w16(0xFF)), w16(182)),
                                      _mm512_srli_epi16(x1, 8));
  bad |= _mm512_movepi16_mask(_mm512_or_si512(m0, m1));  // 32768 on: no 15-bit value
  if (bad) return false;
  const int x = alpha::shiftJisLastBits(line[77], second.hi >> 12 & 1);
  if (x < 0) return false;
  const Z p0 = sjisPack(m0), p1 = sjisPack(m1);
  Z lo = _mm512_or_si512(_mm512_permutex2var_epi8(p0, at(kSjisPutLo), p1),
                         _mm512_maskz_permutex2var_epi8(kSjisSpillMask, p0, at(kSjisSpillLo), p1));
  lo = _mm512_or_si512(lo, _mm512_zextsi128_si512(_mm_cvtsi32_si128(v0)));
  // the last 7 bits at bit 577: byte 72
  const Z hi = _mm512_or_si512(_mm512_permutexvar_epi8(at(kSjisPutHi), p1),
                               _mm512_zextsi128_si512(_mm_slli_si128(_mm_cvtsi32_si128(x << 1), 8)));
  storeRec(rec, lo);
  store16(rec + 64, hi);
  if constexpr (Check) return crcRight<73>(lo, hi);
  return true;
}

// ---------------------------------------------------------------------------
// non-kana: character j (1..78) stands for the 7 bits at bit 7j+1. A unit
// starting at j is two characters of the 14 bits there (A and N, or LEAD and
// S2), and a third (S2 of the next 7 bits) when its second is a lead byte.
// Every position is worked out in 16-bit lanes as if a unit started there;
// once the starts are known (coding_masks.h), each character is an N or an
// S2 character of an index picked by its role.

// the 16-bit lanes of positions 1 + 32 v ..: the 7 bits there and the next 7
alignas(64) constexpr Table kNkPairs[3] = {
    bytesOf([](unsigned j) { return j / 2 + j % 2; }), bytesOf([](unsigned j) { return 32 + j / 2 + j % 2; }),
    bytesOf([](unsigned j) { return 64 + j / 2 + j % 2; })};
// each byte with the one before it (across two vectors) and after it
alignas(64) constexpr Table kBefore1 = bytesOf([](unsigned j) { return j == 0 ? 63 : 63 + j; });
alignas(64) constexpr Table kAfter1 = bytesOf([](unsigned j) { return j + 1; });

// groups of 7 bits of the positions 1 .. 64 and 65 .. 80
struct Groups {
  Z lo, hi;
};
inline Groups nkGroups(Rec r) {
  const Z lo = _mm512_multishift_epi64_epi8(at(kWindows7), _mm512_permutexvar_epi8(at(kGather7From1), r.lo));
  const Z hi = _mm512_multishift_epi64_epi8(at(kWindows7), _mm512_permutex2var_epi8(r.lo, at(kGather7From57), r.hi));
  return {_mm512_and_si512(lo, b8(0x7F)), _mm512_and_si512(hi, b8(0x7F))};
}

unsigned encNonKana(Rec r, uint8_t* o) {
  const Groups g = nkGroups(r);
  __m256i first[3], second[3];
  uint32_t isA[3], three[3];
  for (unsigned v = 0; v < 3; ++v) {
    // (g + 256 next + g + 1) / 2 = g + 128 next: the 14 bits
    const Z x = _mm512_permutex2var_epi8(g.lo, at(kNkPairs[v]), g.hi);
    const Z w = _mm512_avg_epu16(x, _mm512_and_si512(x, w16(0xFF)));
    // an A unit: w / 123 and w % 123; a LEAD one: the same of w - 11193 by 182
    const __mmask32 a = _mm512_cmplt_epu16_mask(w, w16(11193));
    const Z wl = _mm512_mask_sub_epi16(w, static_cast<__mmask32>(~a), w, w16(11193));
    const Z q = _mm512_srli_epi16(_mm512_mulhi_epu16(wl, _mm512_mask_blend_epi16(a, w16(11524), w16(17051))), 5);
    const Z r = _mm512_sub_epi16(wl, _mm512_mullo_epi16(q, _mm512_mask_blend_epi16(a, w16(182), w16(123))));
    first[v] = _mm512_cvtepi16_epi8(_mm512_mask_add_epi16(q, static_cast<__mmask32>(~a), q, w16(91)));  // an N index
    second[v] = _mm512_cvtepi16_epi8(r);
    isA[v] = a;
    three[v] = _mm512_mask_cmpgt_epu16_mask(a, r, w16(90));
  }
  unsigned end;
  const M128 s0 = masks::unitStarts({three[0] | uint64_t{three[1]} << 32, three[2]}, end);
  const M128 s1 = masks::shl1(s0);
  const M128 a1 = masks::shl1({isA[0] | uint64_t{isA[1]} << 32, isA[2]});
  const Z f0 = _mm512_inserti64x4(_mm512_castsi256_si512(first[0]), first[1], 1);
  const Z f1 = _mm512_castsi256_si512(first[2]);
  const Z n0 = _mm512_inserti64x4(_mm512_castsi256_si512(second[0]), second[1], 1);
  const Z n1 = _mm512_zextsi256_si512(second[2]);
  // the second index of the unit that starts one position before
  const Z p0 = _mm512_permutex2var_epi8(_mm512_setzero_si512(), at(kBefore1), n0);
  const Z p1 = _mm512_permutex2var_epi8(n0, at(kBefore1), n1);
  // first: N; second: N or S2 as its unit; third: S2 of its own 7 bits
  const auto chars = [](Z f, Z p, Z own, uint64_t start, uint64_t after, uint64_t afterA) {
    const Z n = lut128(_mm512_mask_blend_epi8(start, p, f), kN);
    const Z s = lut192(_mm512_mask_blend_epi8(after, own, p), kS2);
    return _mm512_mask_blend_epi8(start | (after & afterA), s, n);
  };
  store(o + 1, chars(f0, p0, g.lo, s0.lo, s1.lo, a1.lo));
  store16(o + 65, chars(f1, p1, g.hi, s0.hi, s1.hi, a1.hi));
  o[0] = alpha::N.chars[front(r) & 0xFF];
  // 78: five bits left; 77: thirteen (bits past the record are zero);
  // both worked out and picked without a branch (the end is as random as the data)
  const uint32_t tail = static_cast<uint32_t>(back(r) >> 24 & 0xFFFF) >> 4;  // bits 540.. (bytes 67, 68), position 77
  const unsigned v = tail & 0x1FFF;
  const uint8_t a77 = alpha::A.chars[v / 91], a78 = alpha::A.chars[v % 91];
  const uint8_t n78 = alpha::N.chars[(tail >> 7) & 0x7F];
  const uint8_t c77 = o[77], c78 = o[78];
  const unsigned five = 0u - (end == 78), thirteen = 0u - (end == 77);
  o[77] = static_cast<uint8_t>((thirteen & a77) | (~thirteen & c77));
  o[78] = static_cast<uint8_t>((five & n78) | (thirteen & a78) | (~(five | thirteen) & c78));
  return 79;
}

// Decoding: each position's character as the first of a unit (its N index,
// whose part tells an A unit from a LEAD one), the next as its second (N or
// S2), and as a third (S2); the unit's 14 bits in 16-bit lanes, its two
// groups of 7 put where its characters stand.
alignas(64) constexpr Table kPut7Lo = bytesOf([](unsigned j) {
  const unsigned t = j - 1, m = t / 7;
  return j == 0 ? 0u : m < 8 ? 8 * m + t % 7 : 64 + 8 * (m - 8) + t % 7;
});
alignas(64) constexpr Table kPut7Hi = bytesOf([](unsigned j) { return (8 + j % 7) & 63; });  // bytes 64..70: the 64 bits 9

template <bool Check>
bool decNonKana(const uint8_t* line, uint8_t* rec) {
  const int b0 = alpha::N.inv[line[0]];
  if (b0 < 0) return false;
  const Z c0 = load(line + 1);                         // positions 1..64
  const Z c1 = _mm512_maskz_loadu_epi8(0x3FFF, line + 65);  // 65..78, then zeros
  const uint64_t hi0 = _mm512_movepi8_mask(c0), hi1 = _mm512_movepi8_mask(c1);
  // an ASCII character followed by one with the high bit starts a unit of three
  const M128 three{~hi0 & (hi0 >> 1 | hi1 << 63), ~hi1 & (hi1 >> 1)};
  unsigned end;
  const M128 r0 = masks::unitStarts(three, end);
  const M128 r1 = masks::shl1(r0), r2 = masks::shl1(masks::shl1(r0 & three));
  // each position's N and S2 index (FF: none), and the next position's
  const Z n0 = lut256(c0, kInvN), n1 = lut256(c1, kInvN);
  const Z s0 = lut256(c0, kInvS2), s1 = lut256(c1, kInvS2);
  const Z nn0 = _mm512_permutex2var_epi8(n0, at(kAfter1), n1), nn1 = _mm512_permutexvar_epi8(at(kAfter1), n1);
  const Z sn0 = _mm512_permutex2var_epi8(s0, at(kAfter1), s1), sn1 = _mm512_permutexvar_epi8(at(kAfter1), s1);
  // the second's index: N after an ASCII first, S2 after a lead byte
  const Z x0 = _mm512_mask_blend_epi8(~hi0, sn0, nn0), x1 = _mm512_mask_blend_epi8(~hi1, sn1, nn1);
  uint64_t bad0 = _mm512_cmpeq_epi8_mask(n0, b8(-1)) | _mm512_cmpeq_epi8_mask(x0, b8(-1));
  uint64_t bad1 = _mm512_cmpeq_epi8_mask(n1, b8(-1)) | _mm512_cmpeq_epi8_mask(x1, b8(-1));
  // the 14 bits: 123 A + N, or 182 LEAD + 11193 + S2 = 182 N - 5369 + S2, in 16-bit lanes
  Z g0[3], g1[3];
  uint32_t over[3];
  const __m256i nb[3] = {_mm512_castsi512_si256(n0), _mm512_extracti64x4_epi64(n0, 1), _mm512_castsi512_si256(n1)};
  const __m256i xb[3] = {_mm512_castsi512_si256(x0), _mm512_extracti64x4_epi64(x0, 1), _mm512_castsi512_si256(x1)};
  const uint32_t asc[3] = {static_cast<uint32_t>(~hi0), static_cast<uint32_t>(~hi0 >> 32), static_cast<uint32_t>(~hi1)};
  for (unsigned v = 0; v < 3; ++v) {
    const Z n = _mm512_cvtepu8_epi16(nb[v]), x = _mm512_cvtepu8_epi16(xb[v]);
    const Z f = _mm512_mask_blend_epi16(asc[v], _mm512_sub_epi16(_mm512_mullo_epi16(n, w16(182)), w16(5369)),
                                        _mm512_mullo_epi16(n, w16(123)));
    const Z w = _mm512_add_epi16(f, x);
    over[v] = _mm512_cmpgt_epu16_mask(w, w16(16383));
    g0[v] = _mm512_and_si512(w, w16(0x7F));
    g1[v] = _mm512_srli_epi16(w, 7);
  }
  bad0 |= over[0] | uint64_t{over[1]} << 32;
  bad1 |= over[2];
  const auto bytesOf3 = [](const Z* w, Z& lo, Z& hi) {
    lo = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(w[0])), _mm512_cvtepi16_epi8(w[1]), 1);
    hi = _mm512_zextsi256_si512(_mm512_cvtepi16_epi8(w[2]));
  };
  Z lo0, hi0g, lo1, hi1g;
  bytesOf3(g0, lo0, hi0g);
  bytesOf3(g1, lo1, hi1g);
  // a second character's group: the high 7 bits of the unit one position before
  const Z prev0 = _mm512_permutex2var_epi8(_mm512_setzero_si512(), at(kBefore1), lo1);
  const Z prev1 = _mm512_permutex2var_epi8(lo1, at(kBefore1), hi1g);
  // a third: S2 of its own character, below 128
  const uint64_t bad2lo = _mm512_movepi8_mask(s0), bad2hi = _mm512_movepi8_mask(s1);
  if (((r0.lo & bad0) | (r2.lo & bad2lo)) | ((r0.hi & bad1) | (r2.hi & bad2hi))) return false;
  Z gl = _mm512_mask_blend_epi8(r0.lo, _mm512_mask_blend_epi8(r1.lo, s0, prev0), lo0);
  Z gh = _mm512_mask_blend_epi8(r0.hi, _mm512_mask_blend_epi8(r1.hi, s1, prev1), hi0g);
  // Groups 77 and 78 (bytes 12 and 13 of the second) when no unit covers them,
  // worked out for either end and picked without a branch.
  const unsigned cover77 = static_cast<unsigned>(_mm_extract_epi8(_mm512_castsi512_si128(gh), 12));
  const unsigned cover78 = static_cast<unsigned>(_mm_extract_epi8(_mm512_castsi512_si128(gh), 13));
  const int n78 = alpha::N.inv[line[78]];
  const int a77 = alpha::A.inv[line[77]], a78 = alpha::A.inv[line[78]];
  const int pair = a77 * 91 + a78;
  const unsigned five = 0u - (end == 78), thirteen = 0u - (end == 77);
  const unsigned badTail = (five & (n78 < 0)) | (thirteen & (((a77 | a78) < 0) | (pair >= 8192)));
  const unsigned g77 = (thirteen & static_cast<unsigned>(pair & 0x7F)) | (~thirteen & cover77);
  const unsigned g78 = (five & static_cast<unsigned>(n78)) | (thirteen & static_cast<unsigned>(pair >> 7)) |
                       (~(five | thirteen) & cover78);
  // the last two bits of group 78 lie past the record and must be zero
  if (badTail | (g78 >= 32)) return false;
  gl = _mm512_and_si512(gl, b8(0x7F));
  gh = _mm512_mask_blend_epi8(0x3000, _mm512_maskz_mov_epi8(0x0FFF, _mm512_and_si512(gh, b8(0x7F))),
                              _mm512_set1_epi16(static_cast<short>(g77 | g78 << 8)));
  const Z q0 = pack56(gl), q1 = pack56(gh);
  const Z lo = _mm512_mask_blend_epi8(0x1, _mm512_permutex2var_epi8(q0, at(kPut7Lo), q1), b8(b0));
  const Z hi = _mm512_permutexvar_epi8(at(kPut7Hi), q1);
  storeRec(rec, lo);
  store16(rec + 64, hi);
  if constexpr (Check) return crcRight<69>(lo, hi);
  return true;
}

// ---------------------------------------------------------------------------
// The kernels on a record in memory, and the data records of a run made and
// coded in one pass.

unsigned encJis7(const uint8_t* rec, uint8_t* o) { return encJis7(loadRecord<63>(rec), o); }
unsigned encJis8(const uint8_t* rec, uint8_t* o) { return encJis8(loadRecord<69>(rec), o); }
unsigned encShiftJis(const uint8_t* rec, uint8_t* o) { return encShiftJis(loadRecord<73>(rec), o); }
unsigned encNonKana(const uint8_t* rec, uint8_t* o) { return encNonKana(loadRecord<69>(rec), o); }

// The CRCs of the records of a run. The payloads' blocks of 16, reversed,
// times their place's powers of x, four payloads at a time: the four lanes'
// products of each summed into one lane, one payload a lane, and the four
// taken to their registers together. The file's register moves over the run
// by the same products: payload i's register times x^(-8 P i) summed over the
// run, then moved to the run's end.

alignas(64) constexpr Table kIota = bytesOf([](unsigned j) { return j; });

constexpr unsigned kGroup = 4;
static_assert(kRunMost % kGroup == 0);

template <unsigned P>
struct RunConsts {
  alignas(64) std::array<std::array<uint64_t, 2>, kRunMost> back{};  // x^(-8 P i)
  std::array<uint64_t, kRunMost + 1> on{};                          // x^(8 P j)
};
template <unsigned P>
constexpr RunConsts<P> runConsts() {
  RunConsts<P> c;
  const uint16_t step = crcdetail::xPow(8 * P), stepBack = crcdetail::xPowSigned(-8 * static_cast<int>(P));
  uint16_t f = 1, b = 1;
  for (unsigned i = 0; i <= kRunMost; ++i) {
    if (i < kRunMost) c.back[i] = {b, 0};
    c.on[i] = f;
    f = crcdetail::mulMod(f, step);
    b = crcdetail::mulMod(b, stepBack);
  }
  return c;
}
template <unsigned P>
inline constexpr RunConsts<P> kRunConsts = runConsts<P>();

inline __m128i clmul1(uint64_t a, uint64_t b) {
  return _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)), _mm_cvtsi64_si128(static_cast<long long>(b)), 0);
}

// Barrett (as x86::reduce) in each lane.
inline Z reduce4(Z acc) {
  const Z k = _mm512_broadcast_i32x4(_mm_set_epi64x(0x1021, static_cast<long long>(crcdetail::kC.mu80)));
  const Z t = _mm512_bsrli_epi128(acc, 2);
  const Z q = _mm512_xor_si512(t, _mm512_bsrli_epi128(_mm512_clmulepi64_epi128(t, k, 0x00), 8));
  return _mm512_xor_si512(acc, _mm512_clmulepi64_epi128(q, k, 0x10));
}

// The registers of `count` payloads (at most kGroup; the rest of the group
// read as none) into pieces; the sum of piece i times x^(-8 P (first + i))
// added to file.
template <unsigned P>
inline void groupCrcs(const uint8_t* p, unsigned first, unsigned count, uint16_t* pieces, Z& file) {
  constexpr auto& f = crcdetail::kFromStart<P>;
  const Z rev = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(crcdetail::kC.tail[0].data())));
  const Z k = _mm512_loadu_si512(f.block[0].data());
  Z z[kGroup];
  for (unsigned j = 0; j < kGroup; ++j) {
    const Z y = _mm512_shuffle_epi8(_mm512_maskz_loadu_epi8(j < count ? low(P) : 0, p + j * P), rev);
    z[j] = _mm512_xor_si512(_mm512_clmulepi64_epi128(y, k, 0x00), _mm512_clmulepi64_epi128(y, k, 0x11));
  }
  const Z a = _mm512_xor_si512(_mm512_shuffle_i64x2(z[0], z[1], 0x44), _mm512_shuffle_i64x2(z[0], z[1], 0xEE));
  const Z b = _mm512_xor_si512(_mm512_shuffle_i64x2(z[2], z[3], 0x44), _mm512_shuffle_i64x2(z[2], z[3], 0xEE));
  Z acc = _mm512_xor_si512(_mm512_shuffle_i64x2(a, b, 0x88), _mm512_shuffle_i64x2(a, b, 0xDD));
  if constexpr (P > 64) {
    // the fifth blocks, one a lane
    __m128i v[kGroup];
    for (unsigned j = 0; j < kGroup; ++j)
      v[j] = _mm_maskz_loadu_epi8(j < count ? static_cast<__mmask16>(low(P - 64)) : 0, p + j * P + 64);
    const Z e = _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_set_m128i(v[1], v[0])), _mm256_set_m128i(v[3], v[2]), 1);
    const Z k5 = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.block[4].data())));
    const Z y = _mm512_shuffle_epi8(e, rev);
    acc = _mm512_xor_si512(acc, _mm512_xor_si512(_mm512_clmulepi64_epi128(y, k5, 0x00), _mm512_clmulepi64_epi128(y, k5, 0x11)));
  }
  const Z r = _mm512_and_si512(reduce4(acc), _mm512_set_epi64(0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF));
  alignas(64) uint64_t reg[8];
  _mm512_store_si512(reg, r);
  for (unsigned j = 0; j < count; ++j) pieces[j] = static_cast<uint16_t>(reg[2 * j]);
  file = _mm512_xor_si512(file, _mm512_clmulepi64_epi128(r, _mm512_load_si512(kRunConsts<P>.back[first].data()), 0x00));
}

// Turns the diagonal sums by one: diagonal k of row s + 1 is diagonal k + 1 of row s.
constexpr Table turnBack(unsigned n, unsigned from) {
  return bytesOf([=](unsigned j) { return ((from + j + n - 1) % n) & 127; });
}

// Hold: the records are made first and coded after, for the kernels whose
// latency is long (shift-jis, non-kana): back to back, one's serial part
// overlaps the next one's start.
template <unsigned L, unsigned Chars, unsigned (*Encode)(Rec, uint8_t*), bool Hold>
void codeRows(const RowRun& run) {
  constexpr unsigned P = L - 3, n = L - 2;
  alignas(64) static constexpr Table kTurnLo = turnBack(n, 0), kTurnHi = turnBack(n, 64);
  // The CRCs first, all of them: a record's kernel then waits for no CRC.
  uint16_t crcs[kRunMost];
  Z file = _mm512_setzero_si512();
  for (unsigned i = 0; i < run.count; i += kGroup)
    groupCrcs<P>(run.payload + i * P, i, std::min(kGroup, run.count - i), run.pieces + i, file);
  for (unsigned i = 0; i < run.count; ++i)
    crcs[i] = static_cast<uint16_t>(run.heads[run.first + i] ^ run.pieces[i] ^ 0xFFFF);
  if (run.file) {
    // the file's register over the run: (reg x^(8P) + sum) x^(8P (count - 1))
    const __m256i h = _mm256_xor_si256(_mm512_castsi512_si256(file), _mm512_extracti64x4_epi64(file, 1));
    const __m128i sum = _mm_xor_si128(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
    const uint16_t t = x86::reduce(_mm_xor_si128(sum, clmul1(*run.file, kRunConsts<P>.on[1])));
    *run.file = x86::reduce(clmul1(t, kRunConsts<P>.on[run.count - 1]));
  }
  Z colLo = load(run.col), colHi = load(run.col + 64);
  // the run's diagonal sums turned with its rows: row s's byte c at c
  Z turnLo = _mm512_setzero_si512(), turnHi = _mm512_setzero_si512();
  Rec held[Hold ? kRunMost : 1];
  const uint8_t* p = run.payload;
  uint8_t* o = run.out;
  for (unsigned i = 0; i < run.count; ++i, p += P, o += Chars + 1) {
    const unsigned s = run.first + i, crc = crcs[i];
    // the payload behind the number, the CRC after it
    Z lo = _mm512_maskz_loadu_epi8(low(P + 1) & ~uint64_t{1}, p - 1);
    Z hi = _mm512_maskz_loadu_epi8(low(P + 1 > 64 ? P + 1 - 64 : 0), p + 63);
    const Z three = _mm512_castsi128_si512(_mm_cvtsi32_si128(static_cast<int>(s | (crc >> 8) << 8 | (crc & 0xFF) << 16)));
    if constexpr (L <= 64) {
      const Z idx = _mm512_mask_set1_epi8(_mm512_mask_set1_epi8(_mm512_setzero_si512(), uint64_t{1} << (L - 2), 1),
                                          uint64_t{1} << (L - 1), 2);
      lo = _mm512_mask_permutexvar_epi8(lo, 1 | uint64_t{3} << (L - 2), idx, three);
    } else {
      lo = _mm512_mask_mov_epi8(lo, 1, three);
      hi = _mm512_mask_permutexvar_epi8(hi, uint64_t{3} << (L - 66),
                                        _mm512_mask_set1_epi8(_mm512_set1_epi8(1), uint64_t{1} << (L - 65), 2), three);
    }
    // the row's sums (only the first n bytes count)
    colLo = _mm512_add_epi8(colLo, lo);
    if constexpr (n <= 64) {
      turnLo = _mm512_add_epi8(_mm512_permutexvar_epi8(at(kTurnLo), turnLo), lo);
    } else {
      colHi = _mm512_add_epi8(colHi, hi);
      const Z tl = _mm512_permutex2var_epi8(turnLo, at(kTurnLo), turnHi);
      const Z th = _mm512_permutex2var_epi8(turnLo, at(kTurnHi), turnHi);
      turnLo = _mm512_add_epi8(tl, lo);
      turnHi = _mm512_add_epi8(th, hi);
    }
    if constexpr (Hold) {
      held[i] = {lo, hi};
    } else {
      Encode({lo, hi}, o);
      o[Chars] = '\n';
    }
  }
  if constexpr (Hold) {
    o = run.out;
    for (unsigned i = 0; i < run.count; ++i, o += Chars + 1) {
      Encode(held[i], o);
      o[Chars] = '\n';
    }
  }
  store(run.col, colLo);
  store(run.col + 64, colHi);
  // diagonal k: byte (k + s - 2) mod n of row s, the run's last row
  const unsigned last = (run.first + run.count - 1 + n - 2) % n;
  const Z t = _mm512_add_epi8(at(kIota), b8(static_cast<int>(last)));
  const Z idxLo = _mm512_mask_sub_epi8(t, _mm512_cmpge_epu8_mask(t, b8(n)), t, b8(n));
  const Z u = _mm512_add_epi8(t, b8(64));
  const Z idxHi = _mm512_mask_sub_epi8(u, _mm512_cmpge_epu8_mask(u, b8(n)), u, b8(n));
  store(run.diag, _mm512_add_epi8(load(run.diag), _mm512_permutex2var_epi8(turnLo, idxLo, turnHi)));
  store(run.diag + 64, _mm512_add_epi8(load(run.diag + 64), _mm512_permutex2var_epi8(turnLo, idxHi, turnHi)));
}

}  // namespace

extern const CodingKernels kKernels = {
    {encJis7, encJis8, encShiftJis, encNonKana},
    {decJis7<false>, decJis8<false>, decShiftJis<false>, decNonKana<false>},
    {decJis7<true>, decJis8<true>, decShiftJis<true>, decNonKana<true>},
    {codeRows<63, 78, encJis7, false>, codeRows<69, 79, encJis8, false>, codeRows<73, 78, encShiftJis, true>,
     codeRows<69, 79, encNonKana, true>}};

}  // namespace ish32::avx512
