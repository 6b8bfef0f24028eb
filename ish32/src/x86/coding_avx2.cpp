// The AVX2 path: the record coding on 256-bit vectors (this file is built
// with -mavx2, and -mpclmul for the CRC of the records it decodes). Each 128-bit lane does what one vector does on the 128-bit
// paths (coding_vector.h) for its own part of the line, so a line takes three
// steps where those take five; the alphabets are looked up as runs found by
// compares (an index's run, then its offset by one byte shuffle) or as
// tables picked by the index's high bits; the serial parts are worked out on
// bit masks of the whole line (coding_masks.h).
#include <immintrin.h>

#include <array>
#include <cstring>
#include <utility>

#include "alphabets.h"
#include "coding_kernels.h"
#include "coding_masks.h"
#include "x86/paths.h"
#include "x86/record_crc.h"

namespace ish32::avx2 {
namespace {

using V = __m256i;
using masks::M128;

// The look-ups below are called a few times a line with the same tables: inlined,
// their table loads are made once a line.
#define ISH32_INLINE inline __attribute__((always_inline))

inline V load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
// lane 0 from lo, lane 1 from hi
inline V load2(const uint8_t* lo, const uint8_t* hi) {
  return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(hi), reinterpret_cast<const __m128i*>(lo));
}
inline void store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
inline V zero() { return _mm256_setzero_si256(); }
// Constants are loaded from memory (a load the instruction that uses it can
// take as its operand), not built in registers on every call.
template <class T, T... X>
struct Const {
  static constexpr size_t kN = 32 / sizeof(T);
  static constexpr std::array<T, kN> make() {
    constexpr T x[] = {X...};
    std::array<T, kN> a{};
    for (size_t i = 0; i < kN; ++i) a[i] = x[i % sizeof...(X)];
    return a;
  }
  alignas(32) static constexpr std::array<T, kN> v = make();
  static V get() { return _mm256_load_si256(reinterpret_cast<const V*>(v.data())); }
};
template <int C>
inline V b8() { return Const<uint8_t, static_cast<uint8_t>(C)>::get(); }
template <int C>
inline V w16() { return Const<uint16_t, static_cast<uint16_t>(C)>::get(); }
template <int C>
inline V d32() { return Const<uint32_t, static_cast<uint32_t>(C)>::get(); }
// bytes, 16-bit or 32-bit values, given for one lane (or for both)
template <int... X>
inline V bytes() { return Const<uint8_t, static_cast<uint8_t>(X)...>::get(); }
template <int... X>
inline V words() { return Const<uint16_t, static_cast<uint16_t>(X)...>::get(); }
template <int... X>
inline V dwords() { return Const<uint32_t, static_cast<uint32_t>(X)...>::get(); }
template <uint64_t X>
inline V q64() { return Const<uint64_t, X>::get(); }
// the same 16 bytes in both lanes
inline V dup(const uint8_t* p) { return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
inline V and_(V a, V b) { return _mm256_and_si256(a, b); }
inline V or_(V a, V b) { return _mm256_or_si256(a, b); }
inline V add8(V a, V b) { return _mm256_add_epi8(a, b); }
inline V sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
inline V blend(V a, V b, V m) { return _mm256_blendv_epi8(a, b, m); }  // b where m
inline uint32_t bitsOf(V m) { return static_cast<uint32_t>(_mm256_movemask_epi8(m)); }
// The 16-byte blocks after those of v (lane 0 of v's lane 1, lane 1 of next's lane 0).
inline V following(V v, V next) { return _mm256_permute2x128_si256(v, next, 0x21); }
// Each byte with the byte before it (lane-wise across the two vectors): prev holds the blocks before v.
inline V before1(V v, V prev) { return _mm256_alignr_epi8(v, following(prev, v), 15); }
inline V after1(V v, V next) { return _mm256_alignr_epi8(following(v, next), v, 1); }

// The kernels make a decoded record in pieces of W bytes, two a vector
// (zero after them in their lane), piece k for record bytes At0 + W k on,
// and a head for its first bytes. Where the record's CRC is folded from its
// 16-byte blocks, each block is put together from the pieces that reach
// into it.
template <int At, int B>
inline __m128i placed(__m128i x) {
  constexpr int s = At - 16 * B;  // where the piece starts in part B
  if constexpr (s >= 16 || s <= -16) return _mm_setzero_si128();
  else if constexpr (s > 0) return _mm_slli_si128(x, s);
  else if constexpr (s < 0) return _mm_srli_si128(x, -s);
  else return x;
}
template <int At0, int W, int B, size_t... K>
inline __m128i recordPart(const __m128i* piece, std::index_sequence<K...>) {
  __m128i r = _mm_setzero_si128();
  ((r = _mm_or_si128(r, placed<At0 + W * static_cast<int>(K), B>(piece[K]))), ...);
  return r;
}

// The record's CRC is checked from its pieces (x86/record_crc.h), so
// nothing reads the record back as whole vectors: each piece is stored
// where it lands, the next store over the zeros after it, then the head
// bytes (the fewest stores).
template <int At0, int W, size_t N>
inline void storePieces(uint8_t* rec, const V (&v)[N], __m128i head) {
  for (size_t u = 0; u < N; ++u) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rec + At0 + W * 2 * u), _mm256_castsi256_si128(v[u]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rec + At0 + W * (2 * u + 1)), _mm256_extracti128_si256(v[u], 1));
  }
  if constexpr (At0 > 0) {
    const uint32_t h = static_cast<uint32_t>(_mm_cvtsi128_si32(head));
    std::memcpy(rec, &h, At0);
  }
}
// A piece's products; none for a piece wholly past the record (zero in a
// line of the coding).
template <unsigned L, int At>
inline __m128i productsOf(__m128i x) {
  if constexpr (At >= static_cast<int>(L)) return _mm_setzero_si128();
  else return x86::pieceProducts<L, At>(x);
}
template <unsigned L, int At0, int W, size_t N, size_t... U>
inline __m128i recordProducts(const V (&v)[N], __m128i head, std::index_sequence<U...>) {
  // the head and the first piece in one vector
  static_assert(At0 + W <= 16);
  const __m128i first = _mm256_castsi256_si128(v[0]);
  __m128i acc = x86::pieceProducts<L, 0>(At0 > 0 ? _mm_or_si128(head, _mm_slli_si128(first, At0)) : first);
  ((acc = _mm_xor_si128(acc, _mm_xor_si128(U == 0 ? _mm_setzero_si128()
                                                  : productsOf<L, At0 + W * 2 * static_cast<int>(U)>(_mm256_castsi256_si128(v[U])),
                                           productsOf<L, At0 + W * (2 * static_cast<int>(U) + 1)>(
                                               _mm256_extracti128_si256(v[U], 1))))),
   ...);
  return acc;
}
// The record stored and its CRC checked by its 16-byte blocks.
template <unsigned L, int At0, int W, size_t N, size_t... B>
inline bool alignedChecked(uint8_t* rec, const __m128i (&piece)[N], __m128i head, std::index_sequence<B...>) {
  __m128i acc = _mm_setzero_si128();
  ((acc = _mm_xor_si128(acc, [&] {
      const __m128i r = _mm_or_si128(recordPart<At0, W, static_cast<int>(B)>(piece, std::make_index_sequence<N>{}),
                                     B == 0 ? head : _mm_setzero_si128());
      _mm_storeu_si128(reinterpret_cast<__m128i*>(rec + 16 * B), r);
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
  for (size_t k = 0; k < 2 * N; ++k) pieces += At0 + W * static_cast<int>(k) < static_cast<int>(L);
  return pieces > (L + 15) / 16;
}();
// The record of L bytes from its pieces and head, stored; with Check, its
// CRC checked too (false: wrong).
template <bool Check, unsigned L, int At0, int W, size_t N>
inline bool putRecord(uint8_t* rec, const V (&v)[N], __m128i head) {
  if constexpr (Check && kFoldBlocks<L, At0, W, N>) {
    __m128i piece[2 * N];
    for (size_t u = 0; u < N; ++u) {
      piece[2 * u] = _mm256_castsi256_si128(v[u]);
      piece[2 * u + 1] = _mm256_extracti128_si256(v[u], 1);
    }
    return alignedChecked<L, At0, W>(rec, piece, head, std::make_index_sequence<(L + 15) / 16>{});
  }
  storePieces<At0, W>(rec, v, head);
  if constexpr (Check) return x86::recordRight<L>(recordProducts<L, At0, W>(v, head, std::make_index_sequence<N>{}));
  return true;
}

// 32 mask bits to 32 byte masks.
inline V expandBits(uint32_t m) {
  const V spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3,
                                    3, 3, 3, 3);
  const V bits = q64<0x8040201008040201ull>();
  return _mm256_cmpeq_epi8(and_(_mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(m)), spread), bits), bits);
}

// ---------------------------------------------------------------------------
// Alphabet look-ups.

// A map of byte values by runs: value x in run r (the count of run starts at
// or below x) becomes x + offset[r]. The run is found by compares, the
// offset by one shuffle.
struct RunMap {
  std::array<uint8_t, 16> start{};   // start[1..count-1]: first value of each run after the first
  std::array<uint8_t, 16> offset{};
  unsigned count = 0;
  bool below128 = true;  // every start below 128 and every value looked up too
};

template <class R>
constexpr RunMap runMapOf(const R& r, bool below128) {
  RunMap m;
  m.count = static_cast<unsigned>(r.count);
  for (size_t i = 0; i < r.count; ++i) {
    m.start[i] = r.start[i];
    m.offset[i] = r.offset[i];
  }
  m.below128 = below128;
  return m;
}

// The compare values of a map (x > start - 1, in signed bytes) and its offsets.
template <const RunMap& M>
struct RunConsts {
  static constexpr std::array<std::array<uint8_t, 32>, 16> makeCmp() {
    std::array<std::array<uint8_t, 32>, 16> t{};
    for (unsigned i = 1; i < M.count; ++i)
      for (auto& b : t[i]) b = static_cast<uint8_t>(M.below128 ? M.start[i] - 1 : (M.start[i] - 1) ^ 0x80);
    return t;
  }
  alignas(32) static constexpr auto cmp = makeCmp();
  static constexpr std::array<uint8_t, 32> makeOff() {
    std::array<uint8_t, 32> t{};
    for (unsigned i = 0; i < 32; ++i) t[i] = M.offset[i % 16];
    return t;
  }
  alignas(32) static constexpr auto off = makeOff();
};

template <const RunMap& M>
ISH32_INLINE V mapRuns(V x) {
  using C = RunConsts<M>;
  const V xs = M.below128 ? x : _mm256_xor_si256(x, b8<0x80>());
  V run = zero();
  for (unsigned i = 1; i < M.count; ++i)
    run = sub8(run, _mm256_cmpgt_epi8(xs, _mm256_load_si256(reinterpret_cast<const V*>(C::cmp[i].data()))));
  return add8(x, _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const V*>(C::off.data())), run));
}

// The same for a map of values below 128 whose runs start in different
// blocks of 8 values: the block's offset, the start in it and the step there
// by three shuffles, whatever the number of runs.
struct BlockMap {
  std::array<uint8_t, 32> base{}, last{}, step{};  // last: the start - 1 (127: none)
};
constexpr BlockMap blockMapOf(const RunMap& m) {
  BlockMap b;
  for (unsigned k = 0; k < 16; ++k) {
    unsigned run = 0;
    while (run + 1 < m.count && m.start[run + 1] <= 8 * k) ++run;
    uint8_t last = 127, step = 0;
    if (run + 1 < m.count && m.start[run + 1] < 8 * k + 8) {
      if (run + 2 < m.count && m.start[run + 2] < 8 * k + 8) throw "two runs start in a block";
      last = static_cast<uint8_t>(m.start[run + 1] - 1);
      step = static_cast<uint8_t>(m.offset[run + 1] - m.offset[run]);
    }
    b.base[k] = b.base[k + 16] = m.offset[run];
    b.last[k] = b.last[k + 16] = last;
    b.step[k] = b.step[k + 16] = step;
  }
  return b;
}
template <const BlockMap& B>
ISH32_INLINE V mapBlocks(V x) {
  const V k = and_(_mm256_srli_epi16(x, 3), b8<0x0F>());
  const auto at = [](const std::array<uint8_t, 32>& t) { return _mm256_load_si256(reinterpret_cast<const V*>(t.data())); };
  const V past = _mm256_cmpgt_epi8(x, _mm256_shuffle_epi8(at(B.last), k));
  return add8(add8(x, _mm256_shuffle_epi8(at(B.base), k)), and_(past, _mm256_shuffle_epi8(at(B.step), k)));
}

// 0xFF in the lanes whose byte is not in the set.
ISH32_INLINE V notIn(V c, const alpha::NibbleSet& s) {
  const V lo = and_(c, b8<0x0F>());
  const V hi = and_(_mm256_srli_epi16(c, 4), b8<0x0F>());
  V m = and_(_mm256_shuffle_epi8(dup(s.lo1.data()), lo), _mm256_shuffle_epi8(dup(s.hi1.data()), hi));
  if (s.twice)
    m = or_(m, and_(_mm256_shuffle_epi8(dup(s.lo2.data()), lo), _mm256_shuffle_epi8(dup(s.hi2.data()), hi)));
  return _mm256_cmpeq_epi8(m, zero());
}

// A table of 16*T bytes indexed by x (T <= 16): a shuffle of each 16-byte
// part by the low nibble, the part picked by the high bits, a bit at a time.
template <size_t T>
ISH32_INLINE V table(V x, const std::array<uint8_t, 16 * T>& t) {
  static_assert(T >= 2 && T <= 16);
  const V lo = and_(x, b8<0x0F>());
  V r[16];
  for (size_t k = 0; k < T; ++k) r[k] = _mm256_shuffle_epi8(dup(t.data() + 16 * k), lo);
  size_t n = T;
  // bit 4 to the sign bit, then bits 5, 6, 7
  for (int bit = 4; n > 1; ++bit) {
    const V sel = bit == 7 ? x : _mm256_slli_epi16(x, 7 - bit);
    size_t k = 0;
    for (; 2 * k + 1 < n; ++k) r[k] = blend(r[2 * k], r[2 * k + 1], sel);
    if (2 * k < n) r[k] = _mm256_andnot_si256(_mm256_cmpgt_epi8(zero(), sel), r[2 * k]);  // its pair is all zero
    n = (n + 1) / 2;
  }
  return r[0];
}

constexpr auto kSetA = alpha::nibbleSetOf(alpha::A);
constexpr auto kSetS1 = alpha::nibbleSetOf(alpha::S1);
constexpr auto kSetS2 = alpha::nibbleSetOf(alpha::S2);
constexpr auto kSetN = alpha::nibbleSetOf(alpha::N);

constexpr RunMap kMapA = runMapOf(alpha::runsOf<4>(alpha::A), true);
constexpr RunMap kMapN = runMapOf(alpha::runsOf<7>(alpha::N), true);
alignas(32) constexpr BlockMap kBlocksN = blockMapOf(kMapN);
constexpr RunMap kMapS1 = runMapOf(alpha::runsOf<8>(alpha::S1), false);
constexpr RunMap kMapS2 = runMapOf(alpha::runsOf<4>(alpha::S2), false);
constexpr RunMap kInvA = runMapOf(alpha::invRunsOf<4>(alpha::A), true);
constexpr RunMap kInvS1 = runMapOf(alpha::invRunsOf<7>(alpha::S1), false);
constexpr RunMap kInvS2 = runMapOf(alpha::invRunsOf<4>(alpha::S2), false);
constexpr RunMap kInvN = runMapOf(alpha::invRunsOf<7>(alpha::N), false);

constexpr std::array<uint8_t, 128> kK = alpha::K.chars;
// K's inverse over 20..DF, plus one (0: not a K character).
constexpr std::array<uint8_t, 192> makeKInv() {
  std::array<uint8_t, 192> t{};
  for (unsigned c = 0x20; c < 0xE0; ++c)
    t[c - 0x20] = static_cast<uint8_t>(alpha::K.inv[c] >= 0 ? alpha::K.inv[c] + 1 : 0);
  return t;
}
constexpr std::array<uint8_t, 192> kKInv = makeKInv();

inline V leadChars(V c) {
  const V a = _mm256_cmpeq_epi8(_mm256_min_epu8(sub8(c, b8<0x80>()), b8<0x1F>()), sub8(c, b8<0x80>()));
  const V e = _mm256_cmpeq_epi8(_mm256_min_epu8(sub8(c, b8<0xE0>()), b8<0x09>()), sub8(c, b8<0xE0>()));
  return or_(a, e);
}

// 16 groups of 7 bits per lane from 14 bytes at the lane's start.
inline V groups7(V x) {
  const V g0 = bytes<0, 1, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7>();
  const V g1 = add8(g0, b8<7>());
  const V align = words<128, 1, 2, 4, 8, 16, 32, 64>();
  const V a = and_(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_shuffle_epi8(x, g0), align), 7), w16<0x7F>());
  const V b = and_(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_shuffle_epi8(x, g1), align), 7), w16<0x7F>());
  return _mm256_packus_epi16(a, b);
}

// 16 values of 7 bits per lane into the lane's first 14 bytes.
inline V pack7(V x) {
  const V v14 = or_(and_(x, w16<0x007F>()), _mm256_srli_epi16(and_(x, w16<0x7F00>()), 1));
  const V v28 = _mm256_madd_epi16(v14, d32<0x40000001>());
  const V y = _mm256_blend_epi16(v28, _mm256_slli_epi32(v28, 4), 0xCC);
  return or_(_mm256_shuffle_epi8(y, bytes<0, 1, 2, 3, -1, -1, -1, 8, 9, 10, 11, -1, -1, -1, -1, -1>()),
             _mm256_shuffle_epi8(y, bytes<-1, -1, -1, 4, 5, 6, 7, -1, -1, -1, 12, 13, 14, 15, -1, -1>()));
}

// ---------------------------------------------------------------------------
// jis7: 4 characters of 6 bits, then 37 pairs of a 13-bit value (8 a lane
// from 13 bytes).

unsigned encJis7(const uint8_t* rec, uint8_t* o) {
  const uint32_t head = rec[0] | rec[1] << 8 | rec[2] << 16;
  for (unsigned i = 0; i < 4; ++i) o[i] = alpha::A.chars[(head >> (6 * i)) & 63];
  const V gather = bytes<0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12>();
  const V align = dwords<6, 4, 2, 0>();  // pairs of values at bits 0, 26, 52, 78: all to bit 6
  for (unsigned u = 0; u < 3; ++u) {
    const uint8_t* p = rec + 3 + 26 * u;
    const V y = _mm256_sllv_epi32(_mm256_shuffle_epi8(load2(p, p + 13), gather), align);
    const V v = or_(and_(_mm256_srli_epi32(y, 6), d32<0x1FFF>()), and_(_mm256_srli_epi32(y, 3), d32<0x1FFF0000>()));
    const V q = _mm256_srli_epi16(_mm256_mulhi_epu16(v, w16<2881>()), 2);  // v / 91 for v < 8192
    const V r = _mm256_sub_epi16(v, _mm256_mullo_epi16(q, w16<91>()));
    store(o + 4 + 32 * u, mapRuns<kMapA>(or_(q, _mm256_slli_epi16(r, 8))));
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
  const V spread = dwords<0, 2, 4, 6>();
  const V even = bytes<0, 1, 2, 3, -1, -1, 8, 9, 10, 11, -1, -1, -1, -1, -1, -1>();
  const V odd = bytes<-1, -1, -1, 4, 5, 6, 7, -1, -1, 12, 13, 14, 15, -1, -1, -1>();
  // the characters past the line read as '!' (index 0)
  const V past = _mm256_cmpgt_epi8(_mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                                    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31),
                                   b8<9>());
  V piece[3];
  for (unsigned u = 0; u < 3; ++u) {
    V c = load(line + 4 + 32 * u);
    if (u == 2) c = blend(c, b8<'!'>(), past);
    badv = or_(badv, notIn(c, kSetA));
    const V idx = mapRuns<kInvA>(c);
    const V v = _mm256_maddubs_epi16(idx, w16<0x015B>());  // 91 * first + second
    badv = or_(badv, _mm256_cmpgt_epi16(v, w16<8191>()));
    const V p = _mm256_sllv_epi32(_mm256_madd_epi16(v, d32<0x20000001>()), spread);
    piece[u] = or_(_mm256_shuffle_epi8(p, even), _mm256_shuffle_epi8(p, odd));
  }
  const bool crc = putRecord<Check, 63, 3, 13>(rec, piece, _mm_cvtsi32_si128(static_cast<int>(head)));
  // bit 504, past the record, is zero in every genuine line
  return bad >= 0 && _mm256_testz_si256(badv, badv) && rec[63] == 0 && crc;
}

// ---------------------------------------------------------------------------
// jis8: 79 characters of 7 bits (16 a lane from 14 bytes).

unsigned encJis8(const uint8_t* rec, uint8_t* o) {
  for (unsigned u = 0; u < 3; ++u) {
    const uint8_t* p = rec + 28 * u;
    store(o + 32 * u, table<8>(groups7(load2(p, p + 14)), kK));
  }
  return 79;
}

template <bool Check>
bool decJis8(const uint8_t* line, uint8_t* rec) {
  V badv = zero();
  const V past = _mm256_cmpgt_epi8(_mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                                    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31),
                                   b8<14>());
  V piece[3];
  for (unsigned u = 0; u < 3; ++u) {
    V c = load(line + 32 * u);
    if (u == 2) c = blend(c, b8<'#'>(), past);  // past the line: index 0
    const V d = sub8(c, b8<0x20>());
    const V k = table<12>(d, kKInv);
    // not a K character, or beyond the table
    badv = or_(badv, or_(_mm256_cmpeq_epi8(k, zero()), _mm256_cmpeq_epi8(_mm256_max_epu8(d, b8<0xC0>()), d)));
    piece[u] = pack7(sub8(k, b8<1>()));
  }
  const bool crc = putRecord<Check, 69, 0, 14>(rec, piece, _mm_setzero_si128());
  // bit 552, past the record, is zero in every genuine line
  return _mm256_testz_si256(badv, badv) && rec[69] == 0 && crc;
}

// ---------------------------------------------------------------------------
// shift-jis: a jis8 character, 38 pairs of a 15-bit value (8 a lane from 15
// bytes, at bit 7 of each), a last character of 7 bits.

unsigned encShiftJis(const uint8_t* rec, uint8_t* o) {
  o[0] = alpha::K.chars[rec[0] & 0x7F];
  const V ga = bytes<0, 1, 2, -1, 2, 3, 4, -1, 4, 5, 6, -1, 6, 7, 8, -1>();
  const V gb = bytes<8, 9, 10, -1, 10, 11, 12, -1, 12, 13, 14, -1, 14, 15, -1, -1>();
  const V sa = dwords<0, 1, 2, 3>(), sb = dwords<4, 5, 6, 7>();
  V s1[3], s2[3];
  M128 lead{0, 0};
  for (unsigned u = 0; u < 3; ++u) {
    const uint8_t* p = rec + 30 * u;
    const V x = load2(p, p + 15);
    const V a = and_(_mm256_srli_epi32(_mm256_sllv_epi32(_mm256_shuffle_epi8(x, ga), sa), 7), d32<0x7FFF>());
    const V b = and_(_mm256_srli_epi32(_mm256_sllv_epi32(_mm256_shuffle_epi8(x, gb), sb), 7), d32<0x7FFF>());
    const V v = _mm256_packus_epi32(a, b);
    const V q = _mm256_srli_epi16(_mm256_mulhi_epu16(v, w16<11523>()), 5);  // v / 182 for v < 32768
    const V r = _mm256_sub_epi16(v, _mm256_mullo_epi16(q, w16<182>()));
    const V xs = or_(q, _mm256_slli_epi16(r, 8));
    s1[u] = mapRuns<kMapS1>(xs);
    s2[u] = mapRuns<kMapS2>(xs);
    const uint64_t m = bitsOf(leadChars(s1[u]));
    if (u == 0) lead.lo = m;
    else if (u == 1) lead.lo |= m << 32;
    else lead.hi = m & 0x0FFF;  // characters 65..76
  }
  const M128 second = masks::secondBytes(lead);
  for (unsigned u = 0; u < 3; ++u) store(o + 1 + 32 * u, blend(s1[u], s2[u], expandBits(masks::bits32(second, 32 * u))));
  o[77] = alpha::shiftJisLast((rec[72] >> 1) & 0x7F, second.hi >> 12 & 1);
  return 78;
}

// 8 values of 15 bits per lane into the lane's first 120 bits.
inline V pack15(V v) {
  const V p30 = or_(and_(v, d32<0x7FFF>()), and_(_mm256_srli_epi32(v, 1), d32<0x3FFF8000>()));
  const V p60 = or_(and_(p30, q64<0x3FFFFFFF>()), and_(_mm256_srli_epi64(p30, 2), q64<0x0FFFFFFFC0000000ull>()));
  const V y = _mm256_blend_epi16(p60, _mm256_slli_epi64(p60, 4), 0xF0);
  return or_(_mm256_shuffle_epi8(y, bytes<0, 1, 2, 3, 4, 5, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1>()),
             _mm256_shuffle_epi8(y, bytes<-1, -1, -1, -1, -1, -1, -1, 8, 9, 10, 11, 12, 13, 14, 15, -1>()));
}

template <bool Check>
bool decShiftJis(const uint8_t* line, uint8_t* rec) {
  const int v0 = alpha::K.inv[line[0]];
  if (v0 < 0) return false;
  V c[3];
  M128 lead{0, 0};
  for (unsigned u = 0; u < 3; ++u) {
    c[u] = load(line + 1 + 32 * u);
    const uint64_t m = bitsOf(leadChars(c[u]));
    if (u == 0) lead.lo = m;
    else if (u == 1) lead.lo |= m << 32;
    else lead.hi = m & 0x0FFF;
  }
  const M128 second = masks::secondBytes(lead);
  V badv = zero();
  // the block before the first: the first character's 7 bits in its last byte
  V prev = _mm256_inserti128_si256(zero(), _mm_slli_si128(_mm_cvtsi32_si128(v0), 15), 1);
  const V keep = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0);  // characters 65..76 of the last step
  V piece[3];
  for (unsigned u = 0; u < 3; ++u) {
    const V st = expandBits(masks::bits32(second, 32 * u));
    V x = blend(mapRuns<kInvS1>(c[u]), mapRuns<kInvS2>(c[u]), st);
    V bad = blend(notIn(c[u], kSetS1), notIn(c[u], kSetS2), st);
    if (u == 2) {
      x = and_(x, keep);
      bad = and_(bad, keep);
    }
    const V v = _mm256_add_epi16(_mm256_mullo_epi16(and_(x, w16<0xFF>()), w16<182>()), _mm256_srli_epi16(x, 8));
    badv = or_(badv, or_(bad, _mm256_srai_epi16(v, 15)));
    // the lane's 120 bits, 7 bits on, the top of the block before in front
    V w = pack15(v);
    w = or_(_mm256_slli_epi64(w, 7), _mm256_srli_epi64(_mm256_bslli_epi128(w, 8), 57));
    w = or_(w, _mm256_bsrli_epi128(following(prev, w), 15));
    prev = w;
    piece[u] = and_(w, bytes<-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0>());
  }
  if (!_mm256_testz_si256(badv, badv)) return false;
  const int x = alpha::shiftJisLastBits(line[77], second.hi >> 12 & 1);
  if (x < 0) return false;
  // the last 7 bits at bit 577: byte 72, byte 12 of the fifth piece (lane 0 of the third vector)
  piece[2] = or_(piece[2], _mm256_castsi128_si256(_mm_slli_si128(_mm_cvtsi32_si128(x << 1), 12)));
  return putRecord<Check, 73, 0, 15>(rec, piece, _mm_setzero_si128());
}

// ---------------------------------------------------------------------------
// non-kana: character j (1..78) stands for the 7 bits at bit 7j+1. A unit
// starting at j is two characters of the 14 bits there (A and N, or LEAD and
// S2), and a third (S2 of the next 7 bits) when its second is a lead byte.
// Every position is worked out as if a unit started there; once the starts
// are known, each character is an N or an S2 character of an index picked by
// its role (first, second or third of its unit).

unsigned encNonKana(const uint8_t* rec, uint8_t* o) {
  o[0] = alpha::N.chars[rec[0]];
  V g[4];
#pragma GCC unroll 3
  for (unsigned u = 0; u < 3; ++u) {
    const uint8_t* p = rec + 1 + 28 * u;
    g[u] = groups7(load2(p, p + 14));  // positions 1+32u ..
  }
  g[3] = zero();
  V first[3], second[3], isA[3];  // first: N index; second: N index (A unit) or S2 index
  M128 three{0, 0};
#pragma GCC unroll 3
  for (unsigned u = 0; u < 3; ++u) {
    const V next = after1(g[u], g[u + 1]);
    const V lo = _mm256_unpacklo_epi8(g[u], next), hi = _mm256_unpackhi_epi8(g[u], next);
    // (g + 256 next + g + 1) / 2 = g + 128 next: the 14 bits
    const V wlo = _mm256_avg_epu16(lo, and_(lo, w16<0xFF>()));
    const V whi = _mm256_avg_epu16(hi, and_(hi, w16<0xFF>()));
    V x0[2], x1[2], a[2];
    const V ws[2] = {wlo, whi};
    for (int h = 0; h < 2; ++h) {
      // an A unit: w / 123 and w % 123; a LEAD one: the same of w - 11193 by 182
      // (the quotient of both by a multiplication and a shift by 5, for w < 11193 and w - 11193 < 5191)
      a[h] = _mm256_cmpgt_epi16(w16<11193>(), ws[h]);
      const V w = _mm256_sub_epi16(ws[h], _mm256_andnot_si256(a[h], w16<11193>()));
      const V q = _mm256_srli_epi16(_mm256_mulhi_epu16(w, blend(w16<11524>(), w16<17051>(), a[h])), 5);
      x1[h] = _mm256_sub_epi16(w, _mm256_mullo_epi16(q, blend(w16<182>(), w16<123>(), a[h])));
      x0[h] = _mm256_add_epi16(q, _mm256_andnot_si256(a[h], w16<91>()));
    }
    first[u] = _mm256_packus_epi16(x0[0], x0[1]);
    second[u] = _mm256_packus_epi16(x1[0], x1[1]);
    isA[u] = _mm256_packs_epi16(a[0], a[1]);
    // (an S2 index of 128 or more reads as negative here, and is no A unit)
    const uint64_t t = bitsOf(and_(isA[u], _mm256_cmpgt_epi8(second[u], b8<90>())));
    if (u == 0) three.lo = t;
    else if (u == 1) three.lo |= t << 32;
    else three.hi = t;
  }
  unsigned end;
  const M128 s0 = masks::unitStarts(three, end);
  V prevSecond = zero(), prevA = zero(), prevStart = zero();
#pragma GCC unroll 3
  for (unsigned u = 0; u < 3; ++u) {
    const V m0 = expandBits(masks::bits32(s0, 32 * u)), m1 = before1(m0, prevStart);
    const V sec = before1(second[u], prevSecond), secA = before1(isA[u], prevA);
    prevSecond = second[u];
    prevA = isA[u];
    prevStart = m0;
    // first: N; second: N or S2 as its unit; third: S2 of its own 7 bits
    const V useN = or_(m0, and_(m1, secA));
    const V n = mapBlocks<kBlocksN>(blend(sec, first[u], m0));
    const V s = mapRuns<kMapS2>(blend(g[u], sec, m1));
    store(o + 1 + 32 * u, blend(s, n, useN));
  }
  // 78: five bits left; 77: thirteen (bits past the record are zero)
  const uint32_t tail = static_cast<uint32_t>(rec[67] | rec[68] << 8) >> 4;  // bits 540.., position 77
  // (both worked out and picked without a branch: the end is as random as the data)
  const unsigned v = tail & 0x1FFF;
  const uint8_t a77 = alpha::A.chars[v / 91], a78 = alpha::A.chars[v % 91];
  const uint8_t n78 = alpha::N.chars[(tail >> 7) & 0x7F];
  const uint8_t c77 = o[77], c78 = o[78];
  // (masks and bit operations: the compiler makes branches of conditions)
  const unsigned five = 0u - (end == 78), thirteen = 0u - (end == 77);
  o[77] = static_cast<uint8_t>((thirteen & a77) | (~thirteen & c77));
  o[78] = static_cast<uint8_t>((five & n78) | (thirteen & a78) | (~(five | thirteen) & c78));
  return 79;
}

// What a character is in each role it may have in a unit. A character not
// in an alphabet gets the index 255 there: no index of it reaches 182, and
// none of N reaches 128.
struct NkChar {
  V asc;  // ASCII: as a first character it starts an A unit
  V n;    // its N index: as a first, the A index or 91 + the LEAD index; as the second of an A unit, itself
  V s;    // as the second of a LEAD unit, or as a third: its S2 index
};
ISH32_INLINE NkChar nkChar(V c) {
  NkChar k;
  k.asc = _mm256_cmpgt_epi8(c, b8<-1>());
  k.n = or_(mapRuns<kInvN>(c), notIn(c, kSetN));
  k.s = or_(mapRuns<kInvS2>(c), notIn(c, kSetS2));
  return k;
}
// Each byte with the one two places before it.
inline V before2(V v, V prev) { return _mm256_alignr_epi8(v, following(prev, v), 14); }

template <bool Check>
bool decNonKana(const uint8_t* line, uint8_t* rec) {
  const int b0 = alpha::N.inv[line[0]];
  if (b0 < 0) return false;
  // positions 1+32u ..; 79 on read as zero
  V c[4];
  for (unsigned u = 0; u < 3; ++u) c[u] = load(line + 1 + 32 * u);
  c[2] = and_(c[2], _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0));
  c[3] = zero();
  // an ASCII character followed by one with the high bit starts a unit of three
  V threeV[3];
  M128 three{0, 0};
  for (unsigned u = 0; u < 3; ++u) {
    threeV[u] = _mm256_cmpgt_epi8(zero(), _mm256_andnot_si256(c[u], after1(c[u], c[u + 1])));
    const uint64_t t = bitsOf(threeV[u]);
    if (u == 0) three.lo = t;
    else if (u == 1) three.lo |= t << 32;
    else three.hi = t;
  }
  unsigned end;
  const M128 r0 = masks::unitStarts(three, end);
  // The characters are looked at a vector at a time, with the next vector's
  // for the second character of a unit; the roles of the second and third
  // characters are the starts' moved on by one and two.
  V badv = zero(), prevHi = zero(), prevStart = zero(), prevThree = zero();
  V groups[3];
  NkChar cur = nkChar(c[0]);
#pragma GCC unroll 3
  for (unsigned u = 0; u < 3; ++u) {
    // (past the last vector: positions 97 on, which no unit reaches)
    const NkChar nx = u < 2 ? nkChar(c[u + 1]) : cur;
    const V a = cur.asc;
    const V x = blend(after1(cur.s, nx.s), after1(cur.n, nx.n), a);
    // (a first character is an A or a LEAD one: an N character; a second's
    // index is below 123 or below 182 as its unit, and 255 where it is none)
    const V bad0 = or_(cur.n, _mm256_cmpeq_epi8(_mm256_max_epu8(x, b8<182>()), x));
    // first character's share: 123 * A index, or 182 * LEAD index + 11193 = 182 * N index - 5369
    const V lo8 = _mm256_unpacklo_epi8(cur.n, zero()), hi8 = _mm256_unpackhi_epi8(cur.n, zero());
    const V alo = _mm256_unpacklo_epi8(a, a), ahi = _mm256_unpackhi_epi8(a, a);
    const V flo = blend(_mm256_sub_epi16(_mm256_mullo_epi16(lo8, w16<182>()), w16<5369>()), _mm256_mullo_epi16(lo8, w16<123>()), alo);
    const V fhi = blend(_mm256_sub_epi16(_mm256_mullo_epi16(hi8, w16<182>()), w16<5369>()), _mm256_mullo_epi16(hi8, w16<123>()), ahi);
    const V vlo = _mm256_add_epi16(flo, _mm256_unpacklo_epi8(x, zero()));
    const V vhi = _mm256_add_epi16(fhi, _mm256_unpackhi_epi8(x, zero()));
    const V g0 = _mm256_packus_epi16(and_(vlo, w16<0x7F>()), and_(vhi, w16<0x7F>()));
    // (of characters in their alphabets v is below 17017: g1's top bit says it is past 14 bits)
    const V g1 = _mm256_packus_epi16(_mm256_srli_epi16(vlo, 7), _mm256_srli_epi16(vhi, 7));
    const V over = g1;
    // a third character: S2 of 7 bits (an index of 128 on has its top bit)
    const V bad2 = cur.s;
    const V m0 = expandBits(masks::bits32(r0, 32 * u));
    const V m1 = before1(m0, prevStart);
    const V s3 = and_(m0, threeV[u]);
    const V m2 = before2(s3, prevThree);
    prevStart = m0;
    prevThree = s3;
    // (only the top bits of badv count)
    badv = or_(badv, or_(and_(m0, or_(bad0, over)), and_(m2, bad2)));
    const V g1prev = before1(g1, prevHi);
    prevHi = g1;
    groups[u] = blend(blend(and_(cur.s, b8<0x7F>()), g1prev, m1), g0, m0);
    cur = nx;
  }
  // Groups 77 and 78 (bytes 12 and 13) when no unit covers them, worked out
  // for either end and picked without a branch (the end is as random as the data).
  const unsigned cover77 = static_cast<unsigned>(_mm256_extract_epi8(groups[2], 12));
  const unsigned cover78 = static_cast<unsigned>(_mm256_extract_epi8(groups[2], 13));
  const int n78 = alpha::N.inv[line[78]];
  const int a77 = alpha::A.inv[line[77]], a78 = alpha::A.inv[line[78]];
  const int pair = a77 * 91 + a78;
  // (masks and bit operations: the compiler makes branches of conditions)
  const unsigned five = 0u - (end == 78), thirteen = 0u - (end == 77);
  const unsigned badTail = (five & (n78 < 0)) | (thirteen & (((a77 | a78) < 0) | (pair >= 8192)));
  const unsigned g77 = (thirteen & static_cast<unsigned>(pair & 0x7F)) | (~thirteen & cover77);
  const unsigned g78 = (five & static_cast<unsigned>(n78)) | (thirteen & static_cast<unsigned>(pair >> 7)) |
                       (~(five | thirteen) & cover78);
  // the last two bits of group 78 lie past the record and must be zero
  if (!_mm256_testz_si256(badv, b8<-128>()) || (badTail | (g78 >= 32))) return false;
  groups[2] = _mm256_insert_epi16(and_(groups[2], bytes<-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0>()),
                                  static_cast<short>(g77 | g78 << 8), 6);
  for (unsigned u = 0; u < 3; ++u) groups[u] = pack7(groups[u]);
  return putRecord<Check, 69, 1, 14>(rec, groups, _mm_cvtsi32_si128(b0));
}

}  // namespace

extern const CodingKernels kKernels = {{encJis7, encJis8, encShiftJis, encNonKana},
                                       {decJis7<false>, decJis8<false>, decShiftJis<false>, decNonKana<false>},
                                       {decJis7<true>, decJis8<true>, decShiftJis<true>, decNonKana<true>},
                                       {}};
// for a processor without the carry-less multiplication
extern const CodingKernels kPlainKernels = {{encJis7, encJis8, encShiftJis, encNonKana},
                                            {decJis7<false>, decJis8<false>, decShiftJis<false>, decNonKana<false>},
                                            {},
                                            {}};

#undef ISH32_INLINE

}  // namespace ish32::avx2
