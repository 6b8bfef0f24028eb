// The record coding on 128-bit vectors, written with SSE4.1 intrinsics.
// Included by the file of each 128-bit path (x86/coding_sse41.cpp,
// arm/coding_neon.cpp), built with its own instruction set, which defines
// ISH32_PATH_NS and gives, in that namespace, the vector type V and the
// operations under their SSE names (on arm64 arm/neon_ops.h does them with
// NEON). The same code everywhere, so the same output.
//
// Every coding has a fixed layout: the bits of character k come from a known
// place in the record, so a vector of characters is made from one load, a
// byte shuffle and per-lane shifts (done as multiplications), and the
// alphabets are runs of consecutive byte values added under compare masks.
// Only shift-jis (which byte half a character is) and non-kana (where the
// units of 2 or 3 characters start) carry a state; it is worked out on bit
// masks of the whole line at once.
#include <array>
#include <cstring>
#include <utility>

#include "alphabets.h"
#include "coding_kernels.h"
#include "coding_masks.h"

namespace ish32::ISH32_PATH_NS {
namespace {

inline V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
inline void store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
inline V b8(int c) { return _mm_set1_epi8(static_cast<char>(c)); }
inline V w16(int c) { return _mm_set1_epi16(static_cast<short>(c)); }
inline V d32(int c) { return _mm_set1_epi32(c); }
inline V zero() { return _mm_setzero_si128(); }
inline V geU8(V x, uint8_t t) { return _mm_cmpeq_epi8(_mm_max_epu8(x, b8(t)), x); }
inline V leU8(V x, uint8_t t) { return _mm_cmpeq_epi8(_mm_min_epu8(x, b8(t)), x); }
inline V inRange(V x, uint8_t lo, uint8_t hi) { return leU8(_mm_sub_epi8(x, b8(lo)), static_cast<uint8_t>(hi - lo)); }

// Index to character (or character to index) by runs of equal offset.
template <class R>
inline V mapRuns(V x, const R& r) {
  V y = _mm_add_epi8(x, b8(r.offset[0]));
  for (size_t i = 1; i < r.count; ++i)
    y = _mm_add_epi8(y, _mm_and_si128(geU8(x, r.start[i]), b8(static_cast<uint8_t>(r.offset[i] - r.offset[i - 1]))));
  return y;
}

// 0xFF in the lanes whose byte is not in the set.
inline V notIn(V c, const alpha::NibbleSet& s) {
  const V lo = _mm_and_si128(c, b8(0x0F));
  const V hi = _mm_and_si128(_mm_srli_epi16(c, 4), b8(0x0F));
  V m = _mm_and_si128(_mm_shuffle_epi8(load(s.lo1.data()), lo), _mm_shuffle_epi8(load(s.hi1.data()), hi));
  if (s.twice)
    m = _mm_or_si128(m, _mm_and_si128(_mm_shuffle_epi8(load(s.lo2.data()), lo), _mm_shuffle_epi8(load(s.hi2.data()), hi)));
  return _mm_cmpeq_epi8(m, zero());
}

// A table of 16*T bytes indexed by x - base; 0 outside it.
template <size_t T>
inline V lookup(V x, const std::array<uint8_t, 16 * T>& tbl, uint8_t base) {
  const V d = _mm_sub_epi8(x, b8(base));
  V r = zero();
  for (size_t t = 0; t < T; ++t) {
    const V idx = _mm_adds_epu8(_mm_sub_epi8(d, b8(static_cast<int>(16 * t))), b8(0x70));
    r = _mm_or_si128(r, _mm_shuffle_epi8(load(tbl.data() + 16 * t), idx));
  }
  return r;
}

// 16 mask bits to 16 byte masks.
inline V expandBits(unsigned m) {
  V v = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(m)), _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
  const V bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  return _mm_cmpeq_epi8(_mm_and_si128(v, bits), bits);
}
inline unsigned bitsOf(V m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }

// A decoded record is stored a vector at a time from its start (16 bytes at
// 0, 16, 32 ...) where the path checks it after it is stored, as the record
// check reads it back (crc.h): a read that takes one whole store waits for
// no store to reach the cache. The kernels
// make it in pieces of W bytes (zero after them in their vector), piece u
// for record bytes At0 + W u on; each vector of the record is put together
// from the pieces that reach into it, and a head for its first bytes.
template <int At, int B>
inline V placed(V x) {
  constexpr int s = At - 16 * B;  // where the piece starts in vector B
  if constexpr (s >= 16 || s <= -16) return zero();
  else if constexpr (s > 0) return _mm_slli_si128(x, s);
  else if constexpr (s < 0) return _mm_srli_si128(x, -s);
  else return x;
}
template <int At0, int W, int B, size_t... U>
inline V recordVector(const V* piece, std::index_sequence<U...>) {
  V r = zero();
  ((r = _mm_or_si128(r, placed<At0 + W * static_cast<int>(U), B>(piece[U]))), ...);
  return r;
}
template <int At0, int W, size_t N, size_t... B>
inline void storeVectors(uint8_t* rec, const V (&piece)[N], V head, std::index_sequence<B...>) {
  ((store(rec + 16 * B, _mm_or_si128(recordVector<At0, W, static_cast<int>(B)>(piece, std::make_index_sequence<N>{}),
                                     B == 0 ? head : zero()))),
   ...);
}
// The record's L bytes (and the rest of its last vector).
template <unsigned L, int At0, int W, size_t N>
inline void storeRecord(uint8_t* rec, const V (&piece)[N], V head) {
  storeVectors<At0, W>(rec, piece, head, std::make_index_sequence<(L + 15) / 16>{});
}

#if defined(ISH32_PATH_RECORD_CRC)
// Where the path checks a record's CRC from its pieces (x86/record_crc.h),
// nothing reads the record back as whole vectors: each piece is stored
// where it lands, the next store over the zeros after it, then the head
// bytes (the fewest stores).
template <int At0, int W, size_t N>
inline void storePieces(uint8_t* rec, const V (&piece)[N], V head) {
  for (size_t u = 0; u < N; ++u) store(rec + At0 + W * u, piece[u]);
  if constexpr (At0 > 0) {
    const uint32_t h = static_cast<uint32_t>(_mm_cvtsi128_si32(head));
    std::memcpy(rec, &h, At0);
  }
}
template <unsigned L, int At0, int W, size_t N, size_t... U>
inline V recordProducts(const V (&piece)[N], V head, std::index_sequence<U...>) {
  // the head and the first piece in one vector
  static_assert(At0 + W <= 16);
  V acc = x86::pieceProducts<L, 0>(At0 > 0 ? _mm_or_si128(head, _mm_slli_si128(piece[0], At0)) : piece[0]);
  ((acc = U == 0 ? acc : _mm_xor_si128(acc, x86::pieceProducts<L, At0 + W * static_cast<int>(U)>(piece[U]))), ...);
  return acc;
}
// The record stored and its CRC checked by its 16-byte blocks.
template <unsigned L, int At0, int W, size_t N, size_t... B>
inline bool alignedChecked(uint8_t* rec, const V (&piece)[N], V head, std::index_sequence<B...>) {
  V acc = zero();
  ((acc = _mm_xor_si128(acc, [&] {
      const V r = _mm_or_si128(recordVector<At0, W, static_cast<int>(B)>(piece, std::make_index_sequence<N>{}),
                               B == 0 ? head : zero());
      store(rec + 16 * B, r);
      return x86::pieceProducts<L, 16 * static_cast<int>(B)>(r);
    }())),
   ...);
  return x86::recordRight<L>(acc);
}
// The vectors a record's CRC is folded from: its pieces (the head in the
// first), or its 16-byte blocks where these are fewer (jis7's 13-byte
// pieces), put together as the record is stored.
template <unsigned L, int At0, int W, size_t N>
constexpr bool kFoldBlocks = [] {
  size_t pieces = 0;
  for (size_t u = 0; u < N; ++u) pieces += At0 + W * static_cast<int>(u) < static_cast<int>(L);
  return pieces > (L + 15) / 16;
}();
#endif
// The record of L bytes from its pieces and head, stored; with Check, its
// CRC checked too (false: wrong) where the path can.
template <bool Check, unsigned L, int At0, int W, size_t N>
inline bool putRecord(uint8_t* rec, const V (&piece)[N], V head) {
#if defined(ISH32_PATH_RECORD_CRC)
  if constexpr (Check && kFoldBlocks<L, At0, W, N>) return alignedChecked<L, At0, W>(rec, piece, head, std::make_index_sequence<(L + 15) / 16>{});
  storePieces<At0, W>(rec, piece, head);
  if constexpr (Check) return x86::recordRight<L>(recordProducts<L, At0, W>(piece, head, std::make_index_sequence<N>{}));
  return true;
#else
  static_assert(!Check, "a record checked from its pieces needs the path's carry-less CRC");
  storeRecord<L, At0, W>(rec, piece, head);
  return true;
#endif
}

// ---------------------------------------------------------------------------
// Tables, all made at compile time.

constexpr auto kRunsA = alpha::runsOf<4>(alpha::A);
constexpr auto kRunsS1 = alpha::runsOf<8>(alpha::S1);
constexpr auto kRunsS2 = alpha::runsOf<4>(alpha::S2);
constexpr auto kRunsLead = alpha::runsOf<3>(alpha::LEAD);
constexpr auto kRunsN = alpha::runsOf<7>(alpha::N);
constexpr auto kInvA = alpha::invRunsOf<4>(alpha::A);
constexpr auto kInvS1 = alpha::invRunsOf<7>(alpha::S1);
constexpr auto kInvS2 = alpha::invRunsOf<4>(alpha::S2);
constexpr auto kInvLead = alpha::invRunsOf<3>(alpha::LEAD);
constexpr auto kInvN = alpha::invRunsOf<7>(alpha::N);
constexpr auto kSetA = alpha::nibbleSetOf(alpha::A);
constexpr auto kSetS1 = alpha::nibbleSetOf(alpha::S1);
constexpr auto kSetS2 = alpha::nibbleSetOf(alpha::S2);
constexpr auto kSetLead = alpha::nibbleSetOf(alpha::LEAD);
constexpr auto kSetN = alpha::nibbleSetOf(alpha::N);

constexpr std::array<uint8_t, 128> kK = alpha::K.chars;
// K's inverse over 20..DF, plus one (0: not a K character).
constexpr std::array<uint8_t, 192> makeKInv() {
  std::array<uint8_t, 192> t{};
  for (unsigned c = 0x20; c < 0xE0; ++c)
    t[c - 0x20] = static_cast<uint8_t>(alpha::K.inv[c] >= 0 ? alpha::K.inv[c] + 1 : 0);
  return t;
}
constexpr std::array<uint8_t, 192> kKInv = makeKInv();

inline V leadChars(V c) { return _mm_or_si128(inRange(c, 0x80, 0x9F), inRange(c, 0xE0, 0xE9)); }

// The line's masks and their serial walks (coding_masks.h).
using masks::bits16;
using masks::M128;
using masks::secondBytes;
using masks::shl1;
using masks::unitStarts;

// ---------------------------------------------------------------------------
// jis7: 4 characters of 6 bits, then 37 pairs of a 13-bit value (8 a vector).

inline V mapA(V x) { return mapRuns(x, kRunsA); }
inline V invA(V c, V& bad) {
  bad = _mm_or_si128(bad, notIn(c, kSetA));
  return mapRuns(c, kInvA);
}

unsigned encJis7(const uint8_t* rec, uint8_t* o) {
  const uint32_t head = rec[0] | rec[1] << 8 | rec[2] << 16;
  for (unsigned i = 0; i < 4; ++i) o[i] = alpha::A.chars[(head >> (6 * i)) & 63];
  const V gather = _mm_setr_epi8(0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12);
  const V align = _mm_setr_epi32(64, 16, 4, 1);  // pairs of values at bits 0, 26, 52, 78: all to bit 6
  for (unsigned u = 0; u < 5; ++u) {
    const V y = _mm_mullo_epi32(_mm_shuffle_epi8(load(rec + 3 + 13 * u), gather), align);
    const V v = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(y, 6), d32(0x1FFF)), _mm_and_si128(_mm_srli_epi32(y, 3), d32(0x1FFF0000)));
    const V q = _mm_srli_epi16(_mm_mulhi_epu16(v, w16(2881)), 2);  // v / 91 for v < 8192
    const V r = _mm_sub_epi16(v, _mm_mullo_epi16(q, w16(91)));
    store(o + 4 + 16 * u, mapA(_mm_or_si128(q, _mm_slli_epi16(r, 8))));
  }
  return 78;
}

template <bool Check>
bool decJis7(const uint8_t* line, uint8_t* rec) {
  int bad = 0;
  uint32_t head = 0;
  for (unsigned i = 0; i < 4; ++i) {
    const int v = alpha::A.inv[line[i]];
    bad |= v | (63 - v);
    head |= static_cast<uint32_t>(v & 63) << (6 * i);
  }
  V badv = zero();
  const V spread = _mm_setr_epi32(1, 4, 16, 64);
  const V even = _mm_setr_epi8(0, 1, 2, 3, -1, -1, 8, 9, 10, 11, -1, -1, -1, -1, -1, -1);
  const V odd = _mm_setr_epi8(-1, -1, -1, 4, 5, 6, 7, -1, -1, 12, 13, 14, 15, -1, -1, -1);
  V piece[5];
  for (unsigned u = 0; u < 5; ++u) {
    V c = load(line + 4 + 16 * u);
    if (u == 4) c = _mm_blendv_epi8(c, b8('!'), _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1));
    const V idx = invA(c, badv);
    const V v = _mm_maddubs_epi16(idx, w16(0x015B));  // 91 * first + second
    badv = _mm_or_si128(badv, _mm_cmpgt_epi16(v, w16(8191)));
    const V p = _mm_mullo_epi32(_mm_madd_epi16(v, d32(0x20000001)), spread);
    piece[u] = _mm_or_si128(_mm_shuffle_epi8(p, even), _mm_shuffle_epi8(p, odd));
  }
  const bool crc = putRecord<Check, 63, 3, 13>(rec, piece, _mm_cvtsi32_si128(static_cast<int>(head)));
  // bit 504, past the record, is zero in every genuine line
  return bad >= 0 && !_mm_movemask_epi8(badv) && rec[63] == 0 && crc;
}

// ---------------------------------------------------------------------------
// jis8: 79 characters of 7 bits (16 a vector from 14 bytes).

unsigned encJis8(const uint8_t* rec, uint8_t* o) {
  const V g0 = _mm_setr_epi8(0, 1, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7);
  const V g1 = _mm_add_epi8(g0, b8(7));
  const V align = _mm_setr_epi16(128, 1, 2, 4, 8, 16, 32, 64);
  for (unsigned u = 0; u < 5; ++u) {
    const V x = load(rec + 14 * u);
    const V a = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(_mm_shuffle_epi8(x, g0), align), 7), w16(0x7F));
    const V b = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(_mm_shuffle_epi8(x, g1), align), 7), w16(0x7F));
    store(o + 16 * u, lookup<8>(_mm_packus_epi16(a, b), kK, 0));
  }
  return 79;
}

// 16 values of 7 bits into 14 bytes.
inline V pack7(V x) {
  const V v14 = _mm_or_si128(_mm_and_si128(x, w16(0x007F)), _mm_srli_epi16(_mm_and_si128(x, w16(0x7F00)), 1));
  const V v28 = _mm_madd_epi16(v14, d32(0x40000001));
  const V y = _mm_blend_epi16(v28, _mm_slli_epi32(v28, 4), 0xCC);
  return _mm_or_si128(_mm_shuffle_epi8(y, _mm_setr_epi8(0, 1, 2, 3, -1, -1, -1, 8, 9, 10, 11, -1, -1, -1, -1, -1)),
                      _mm_shuffle_epi8(y, _mm_setr_epi8(-1, -1, -1, 4, 5, 6, 7, -1, -1, -1, 12, 13, 14, 15, -1, -1)));
}

template <bool Check>
bool decJis8(const uint8_t* line, uint8_t* rec) {
  V badv = zero();
  V piece[5];
  for (unsigned u = 0; u < 5; ++u) {
    V c = load(line + 16 * u);
    if (u == 4) c = _mm_insert_epi8(c, '#', 15);
    const V k = lookup<12>(c, kKInv, 0x20);
    badv = _mm_or_si128(badv, _mm_cmpeq_epi8(k, zero()));
    piece[u] = pack7(_mm_sub_epi8(k, b8(1)));
  }
  const bool crc = putRecord<Check, 69, 0, 14>(rec, piece, zero());
  // bit 552, past the record, is zero in every genuine line
  return !_mm_movemask_epi8(badv) && rec[69] == 0 && crc;
}

// ---------------------------------------------------------------------------
// shift-jis: a jis8 character, 38 pairs of a 15-bit value (8 a vector from
// 15 bytes, at bit 7 of each), a last character of 7 bits.

inline V mapS1(V x) { return mapRuns(x, kRunsS1); }
inline V mapS2(V x) { return mapRuns(x, kRunsS2); }

unsigned encShiftJis(const uint8_t* rec, uint8_t* o) {
  o[0] = alpha::K.chars[rec[0] & 0x7F];
  const V ga = _mm_setr_epi8(0, 1, 2, -1, 2, 3, 4, -1, 4, 5, 6, -1, 6, 7, 8, -1);
  const V gb = _mm_setr_epi8(8, 9, 10, -1, 10, 11, 12, -1, 12, 13, 14, -1, 14, 15, -1, -1);
  const V ma = _mm_setr_epi32(1, 2, 4, 8), mb = _mm_setr_epi32(16, 32, 64, 128);
  V s1[5], s2[5];
  M128 lead{0, 0};
  for (unsigned u = 0; u < 5; ++u) {
    const V x = load(rec + 15 * u);
    const V a = _mm_and_si128(_mm_srli_epi32(_mm_mullo_epi32(_mm_shuffle_epi8(x, ga), ma), 7), d32(0x7FFF));
    const V b = _mm_and_si128(_mm_srli_epi32(_mm_mullo_epi32(_mm_shuffle_epi8(x, gb), mb), 7), d32(0x7FFF));
    const V v = _mm_packus_epi32(a, b);
    const V q = _mm_srli_epi16(_mm_mulhi_epu16(v, w16(11523)), 5);  // v / 182 for v < 32768
    const V r = _mm_sub_epi16(v, _mm_mullo_epi16(q, w16(182)));
    const V xs = _mm_or_si128(q, _mm_slli_epi16(r, 8));
    s1[u] = mapS1(xs);
    s2[u] = mapS2(xs);
    const uint64_t m = bitsOf(leadChars(s1[u]));
    if (u < 4) lead.lo |= m << (16 * u);
    else lead.hi = m & 0x0FFF;  // characters 65..76
  }
  const M128 second = secondBytes(lead);
  for (unsigned u = 0; u < 5; ++u)
    store(o + 1 + 16 * u, _mm_blendv_epi8(s1[u], s2[u], expandBits(bits16(second, 16 * u))));
  o[77] = alpha::shiftJisLast((rec[72] >> 1) & 0x7F, second.hi >> 12 & 1);
  return 78;
}

// 8 values of 15 bits into 120 bits.
inline V pack15(V v) {
  const V p30 = _mm_or_si128(_mm_and_si128(v, d32(0x7FFF)), _mm_and_si128(_mm_srli_epi32(v, 1), d32(0x3FFF8000)));
  const V p60 = _mm_or_si128(_mm_and_si128(p30, _mm_set1_epi64x(0x3FFFFFFF)),
                             _mm_and_si128(_mm_srli_epi64(p30, 2), _mm_set1_epi64x(0x0FFFFFFFC0000000ll)));
  const V y = _mm_blend_epi16(p60, _mm_slli_epi64(p60, 4), 0xF0);
  return _mm_or_si128(_mm_shuffle_epi8(y, _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1)),
                      _mm_shuffle_epi8(y, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, 8, 9, 10, 11, 12, 13, 14, 15, -1)));
}

template <bool Check>
bool decShiftJis(const uint8_t* line, uint8_t* rec) {
  const int v0 = alpha::K.inv[line[0]];
  if (v0 < 0) return false;
  V c[5];
  M128 lead{0, 0};
  for (unsigned u = 0; u < 5; ++u) {
    c[u] = load(line + 1 + 16 * u);
    const uint64_t m = bitsOf(leadChars(c[u]));
    if (u < 4) lead.lo |= m << (16 * u);
    else lead.hi = m & 0x0FFF;
  }
  const M128 second = secondBytes(lead);
  V badv = zero();
  V prev = _mm_slli_si128(_mm_cvtsi32_si128(v0), 15);
  V piece[5];
  for (unsigned u = 0; u < 5; ++u) {
    const V st = expandBits(bits16(second, 16 * u));
    V bad1 = zero(), bad2 = zero();
    const V i1 = mapRuns(c[u], kInvS1);
    const V i2 = mapRuns(c[u], kInvS2);
    bad1 = notIn(c[u], kSetS1);
    bad2 = notIn(c[u], kSetS2);
    V x = _mm_blendv_epi8(i1, i2, st);
    V bad = _mm_blendv_epi8(bad1, bad2, st);
    if (u == 4) {
      const V keep = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0);
      x = _mm_and_si128(x, keep);
      bad = _mm_and_si128(bad, keep);
    }
    const V v = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(x, w16(0xFF)), w16(182)), _mm_srli_epi16(x, 8));
    badv = _mm_or_si128(badv, _mm_or_si128(bad, _mm_srai_epi16(v, 15)));
    V w = pack15(v);
    w = _mm_or_si128(_mm_slli_epi64(w, 7), _mm_srli_epi64(_mm_slli_si128(w, 8), 57));
    w = _mm_or_si128(w, _mm_srli_si128(prev, 15));
    prev = w;
    piece[u] = _mm_and_si128(w, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0));
  }
  if (_mm_movemask_epi8(badv)) return false;
  const int x = alpha::shiftJisLastBits(line[77], second.hi >> 12 & 1);
  if (x < 0) return false;
  // the last 7 bits at bit 577: byte 72
  piece[4] = _mm_or_si128(piece[4], _mm_slli_si128(_mm_cvtsi32_si128(x << 1), 12));
  return putRecord<Check, 73, 0, 15>(rec, piece, zero());
}

// ---------------------------------------------------------------------------
// non-kana: character j (1..78) stands for the 7 bits at bit 7j+1. A unit
// starting at j is two characters of the 14 bits there (A and N, or LEAD and
// S2), and a third (S2 of the next 7 bits) when its second is a lead byte.
// Every character position is worked out as if a unit started there; where
// the units do start follows from the "takes three" mask, 8 positions a
// step through a table; the characters are then picked by role.

inline M128 shl2(M128 a) { return shl1(shl1(a)); }

// 16 groups of 7 bits from 14 bytes (as jis8 takes them).
inline V groups7(V x) {
  const V g0 = _mm_setr_epi8(0, 1, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7);
  const V g1 = _mm_add_epi8(g0, b8(7));
  const V align = _mm_setr_epi16(128, 1, 2, 4, 8, 16, 32, 64);
  const V a = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(_mm_shuffle_epi8(x, g0), align), 7), w16(0x7F));
  const V b = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(_mm_shuffle_epi8(x, g1), align), 7), w16(0x7F));
  return _mm_packus_epi16(a, b);
}

struct NkHalf {
  V x0, x1, isA;  // 16-bit lanes
};
// The unit of a 14-bit value: index of its first and second character, and
// whether it is of the A N kind.
inline NkHalf nkUnit(V w) {
  const V isA = _mm_cmplt_epi16(w, w16(11193));
  const V q = _mm_srli_epi16(_mm_mulhi_epu16(w, w16(17051)), 5);  // w / 123
  const V r = _mm_sub_epi16(w, _mm_mullo_epi16(q, w16(123)));
  const V wl = _mm_sub_epi16(w, w16(11193));
  const V ql = _mm_srli_epi16(_mm_mulhi_epu16(wl, w16(2881)), 3);  // wl / 182 for wl < 5191
  const V rl = _mm_sub_epi16(wl, _mm_mullo_epi16(ql, w16(182)));
  return {_mm_blendv_epi8(ql, q, isA), _mm_blendv_epi8(rl, r, isA), isA};
}

unsigned encNonKana(const uint8_t* rec, uint8_t* o) {
  o[0] = alpha::N.chars[rec[0]];
  V g[6];
  for (unsigned v = 0; v < 5; ++v) g[v] = groups7(load(rec + 1 + 14 * v));  // positions 1+16v ..
  g[5] = zero();
  V c0[5], c1[5], c2[5];
  M128 three{0, 0};
  for (unsigned v = 0; v < 5; ++v) {
    const V next = _mm_alignr_epi8(g[v + 1], g[v], 1);
    const V lo = _mm_unpacklo_epi8(g[v], next), hi = _mm_unpackhi_epi8(g[v], next);
    const V wlo = _mm_or_si128(_mm_and_si128(lo, w16(0x7F)), _mm_and_si128(_mm_srli_epi16(lo, 1), w16(0x3F80)));
    const V whi = _mm_or_si128(_mm_and_si128(hi, w16(0x7F)), _mm_and_si128(_mm_srli_epi16(hi, 1), w16(0x3F80)));
    const NkHalf a = nkUnit(wlo), b = nkUnit(whi);
    const V x0 = _mm_packus_epi16(a.x0, b.x0), x1 = _mm_packus_epi16(a.x1, b.x1);
    const V isA = _mm_packs_epi16(a.isA, b.isA);
    c0[v] = _mm_blendv_epi8(mapRuns(x0, kRunsLead), mapRuns(x0, kRunsA), isA);
    c1[v] = _mm_blendv_epi8(mapRuns(x1, kRunsS2), mapRuns(x1, kRunsN), isA);
    c2[v] = mapRuns(g[v], kRunsS2);
    const uint64_t t = bitsOf(_mm_and_si128(isA, geU8(x1, 91)));
    if (v < 4) three.lo |= t << (16 * v);
    else three.hi = t;
  }
  unsigned end;
  const M128 s0 = unitStarts(three, end);
  const M128 s1 = shl1(s0);
  V prev1 = zero();
  for (unsigned v = 0; v < 5; ++v) {
    const V c1prev = _mm_alignr_epi8(c1[v], prev1, 15);
    prev1 = c1[v];
    const V out = _mm_blendv_epi8(_mm_blendv_epi8(c2[v], c1prev, expandBits(bits16(s1, 16 * v))), c0[v],
                                  expandBits(bits16(s0, 16 * v)));
    store(o + 1 + 16 * v, out);
  }
  // 78: five bits left; 77: thirteen (bits past the record are zero)
  const uint32_t tail = static_cast<uint32_t>(rec[67] | rec[68] << 8) >> 4;  // bits 540.., position 77
  if (end == 78) {
    o[78] = alpha::N.chars[(tail >> 7) & 0x7F];
  } else if (end == 77) {
    const unsigned v = tail & 0x1FFF;
    o[77] = alpha::A.chars[v / 91];
    o[78] = alpha::A.chars[v % 91];
  }
  return 79;
}

template <bool Check>
bool decNonKana(const uint8_t* line, uint8_t* rec) {
  const int b0 = alpha::N.inv[line[0]];
  if (b0 < 0) return false;
  V c[6];
  for (unsigned v = 0; v < 5; ++v) c[v] = load(line + 1 + 16 * v);  // positions 1+16v ..
  c[4] = _mm_and_si128(c[4], _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0));
  c[5] = zero();
  // an ASCII character followed by one with the high bit starts a unit of three
  M128 three{0, 0};
  for (unsigned v = 0; v < 5; ++v) {
    const V next = _mm_alignr_epi8(c[v + 1], c[v], 1);
    const uint64_t t = bitsOf(_mm_andnot_si128(c[v], next)) ;
    if (v < 4) three.lo |= t << (16 * v);
    else three.hi = t;
  }
  unsigned end;
  const M128 r0 = unitStarts(three, end);
  const M128 r1 = shl1(r0), r2 = shl2(r0 & three);
  V badv = zero();
  V prevHi = zero();
  V groups[5];
  for (unsigned v = 0; v < 5; ++v) {
    const V cj = c[v], cn = _mm_alignr_epi8(c[v + 1], c[v], 1);
    const V asc = _mm_cmpgt_epi8(cj, b8(-1));
    const V ia = mapRuns(cj, kInvA), il = mapRuns(cj, kInvLead);
    const V in = mapRuns(cn, kInvN), is = mapRuns(cn, kInvS2);
    const V bad0 = _mm_blendv_epi8(_mm_or_si128(notIn(cj, kSetLead), notIn(cn, kSetS2)),
                                   _mm_or_si128(notIn(cj, kSetA), notIn(cn, kSetN)), asc);
    const V x = _mm_blendv_epi8(is, in, asc);
    // first character's share: 123 * A index, or 182 * LEAD index + 11193
    const V lo8 = _mm_unpacklo_epi8(_mm_blendv_epi8(il, ia, asc), zero());
    const V hi8 = _mm_unpackhi_epi8(_mm_blendv_epi8(il, ia, asc), zero());
    const V alo = _mm_unpacklo_epi8(asc, asc), ahi = _mm_unpackhi_epi8(asc, asc);
    const V flo = _mm_blendv_epi8(_mm_add_epi16(_mm_mullo_epi16(lo8, w16(182)), w16(11193)), _mm_mullo_epi16(lo8, w16(123)), alo);
    const V fhi = _mm_blendv_epi8(_mm_add_epi16(_mm_mullo_epi16(hi8, w16(182)), w16(11193)), _mm_mullo_epi16(hi8, w16(123)), ahi);
    const V vlo = _mm_add_epi16(flo, _mm_unpacklo_epi8(x, zero()));
    const V vhi = _mm_add_epi16(fhi, _mm_unpackhi_epi8(x, zero()));
    const V over = _mm_packs_epi16(_mm_cmpgt_epi16(vlo, w16(16383)), _mm_cmpgt_epi16(vhi, w16(16383)));
    const V g0 = _mm_packus_epi16(_mm_and_si128(vlo, w16(0x7F)), _mm_and_si128(vhi, w16(0x7F)));
    const V g1 = _mm_packus_epi16(_mm_srli_epi16(vlo, 7), _mm_srli_epi16(vhi, 7));
    const V z = mapRuns(cj, kInvS2);
    const V bad2 = _mm_or_si128(notIn(cj, kSetS2), geU8(z, 128));
    const V m0 = expandBits(bits16(r0, 16 * v)), m1 = expandBits(bits16(r1, 16 * v)), m2 = expandBits(bits16(r2, 16 * v));
    badv = _mm_or_si128(badv, _mm_or_si128(_mm_and_si128(m0, _mm_or_si128(bad0, over)), _mm_and_si128(m2, bad2)));
    const V g1prev = _mm_alignr_epi8(g1, prevHi, 15);
    prevHi = g1;
    groups[v] = _mm_blendv_epi8(_mm_blendv_epi8(_mm_and_si128(z, b8(0x7F)), g1prev, m1), g0, m0);
  }
  if (_mm_movemask_epi8(badv)) return false;
  // groups 77 and 78 (bytes 12 and 13 of the last vector) when no unit covers them
  unsigned g77 = 0, g78 = 0;
  alignas(16) uint8_t last[16];
  store(last, groups[4]);
  g77 = last[12];
  g78 = last[13];
  if (end == 78) {
    const int x = alpha::N.inv[line[78]];
    if (x < 0) return false;
    g78 = static_cast<unsigned>(x);
  } else if (end == 77) {
    const int a = alpha::A.inv[line[77]], b = alpha::A.inv[line[78]];
    if ((a | b) < 0 || a * 91 + b >= 8192) return false;
    g77 = static_cast<unsigned>((a * 91 + b) & 0x7F);
    g78 = static_cast<unsigned>((a * 91 + b) >> 7);
  }
  // the last two bits of group 78 lie past the record and must be zero
  if (g78 >= 32) return false;
  groups[4] = _mm_insert_epi8(_mm_insert_epi8(groups[4], static_cast<int>(g77), 12), static_cast<int>(g78), 13);
  groups[4] = _mm_and_si128(groups[4], _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0));
  V piece[5];
  for (unsigned v = 0; v < 5; ++v) piece[v] = pack7(groups[v]);
  return putRecord<Check, 69, 1, 14>(rec, piece, _mm_cvtsi32_si128(b0));
}

}  // namespace

#if defined(ISH32_PATH_RECORD_CRC)
extern const CodingKernels kKernels = {{encJis7, encJis8, encShiftJis, encNonKana},
                                       {decJis7<false>, decJis8<false>, decShiftJis<false>, decNonKana<false>},
                                       {decJis7<true>, decJis8<true>, decShiftJis<true>, decNonKana<true>},
                                       {}};
// for a processor without the carry-less multiplication
extern const CodingKernels kPlainKernels = {{encJis7, encJis8, encShiftJis, encNonKana},
                                            {decJis7<false>, decJis8<false>, decShiftJis<false>, decNonKana<false>},
                                            {},
                                            {}};
#else
extern const CodingKernels kKernels = {{encJis7, encJis8, encShiftJis, encNonKana},
                                       {decJis7<false>, decJis8<false>, decShiftJis<false>, decNonKana<false>},
                                       {},
                                       {}};
#endif

}  // namespace ish32::ISH32_PATH_NS
