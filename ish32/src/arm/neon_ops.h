// The 128-bit vector operations the record coding is written in, under their
// SSE names, done with NEON: the arm64 path runs the very same kernels as the
// x86-64 paths, so it gives the same lines. Only what the kernels use is here,
// with the SSE meaning (byte shuffles zero a lane whose index has its high
// bit set, blends look at the sign bit, packs saturate).
#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace ish32::neon {

using V = uint8x16_t;

// These views change only the lane type, not the bits. V is always bytes, so an operation on wider
// lanes goes through one of them and comes back through v().
inline int8x16_t s8(V x) { return vreinterpretq_s8_u8(x); }
inline uint16x8_t u16(V x) { return vreinterpretq_u16_u8(x); }
inline int16x8_t s16(V x) { return vreinterpretq_s16_u8(x); }
inline uint32x4_t u32(V x) { return vreinterpretq_u32_u8(x); }
inline int32x4_t s32(V x) { return vreinterpretq_s32_u8(x); }
inline uint64x2_t u64(V x) { return vreinterpretq_u64_u8(x); }
inline V v(uint16x8_t x) { return vreinterpretq_u8_u16(x); }
inline V v(int16x8_t x) { return vreinterpretq_u8_s16(x); }
inline V v(uint32x4_t x) { return vreinterpretq_u8_u32(x); }
inline V v(int32x4_t x) { return vreinterpretq_u8_s32(x); }
inline V v(uint64x2_t x) { return vreinterpretq_u8_u64(x); }
inline V v(int8x16_t x) { return vreinterpretq_u8_s8(x); }
inline V v(uint8x16_t x) { return x; }

// Loads and stores go through byte pointers, so p needs no alignment.
inline V _mm_loadu_si128(const V* p) { return vld1q_u8(reinterpret_cast<const uint8_t*>(p)); }
inline void _mm_storeu_si128(V* p, V x) { vst1q_u8(reinterpret_cast<uint8_t*>(p), x); }
inline V _mm_setzero_si128() { return vdupq_n_u8(0); }
// char is unsigned on some arm64 systems and signed on others; the cast gives the same byte either
// way, so -1 is 0xFF on both.
inline V _mm_set1_epi8(char c) { return vdupq_n_u8(static_cast<uint8_t>(c)); }
inline V _mm_set1_epi16(short c) { return v(vdupq_n_u16(static_cast<uint16_t>(c))); }
inline V _mm_set1_epi32(int c) { return v(vdupq_n_u32(static_cast<uint32_t>(c))); }
inline V _mm_set1_epi64x(long long c) { return v(vdupq_n_u64(static_cast<uint64_t>(c))); }
inline V _mm_setr_epi8(char a0, char a1, char a2, char a3, char a4, char a5, char a6, char a7, char a8, char a9,
                       char a10, char a11, char a12, char a13, char a14, char a15) {
  const uint8_t b[16] = {static_cast<uint8_t>(a0),  static_cast<uint8_t>(a1),  static_cast<uint8_t>(a2),
                         static_cast<uint8_t>(a3),  static_cast<uint8_t>(a4),  static_cast<uint8_t>(a5),
                         static_cast<uint8_t>(a6),  static_cast<uint8_t>(a7),  static_cast<uint8_t>(a8),
                         static_cast<uint8_t>(a9),  static_cast<uint8_t>(a10), static_cast<uint8_t>(a11),
                         static_cast<uint8_t>(a12), static_cast<uint8_t>(a13), static_cast<uint8_t>(a14),
                         static_cast<uint8_t>(a15)};
  return vld1q_u8(b);
}
inline V _mm_setr_epi16(short a0, short a1, short a2, short a3, short a4, short a5, short a6, short a7) {
  const int16_t b[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
  return v(vld1q_s16(b));
}
inline V _mm_setr_epi32(int a0, int a1, int a2, int a3) {
  const int32_t b[4] = {a0, a1, a2, a3};
  return v(vld1q_s32(b));
}
// Sets lane 0 and zeroes the upper 12 bytes, as the SSE form does.
inline V _mm_cvtsi32_si128(int x) { return v(vsetq_lane_u32(static_cast<uint32_t>(x), vdupq_n_u32(0), 0)); }

inline V _mm_and_si128(V a, V b) { return vandq_u8(a, b); }
inline V _mm_or_si128(V a, V b) { return vorrq_u8(a, b); }
// SSE inverts the first operand (~a & b), while vbicq inverts its second, hence the swapped
// arguments.
inline V _mm_andnot_si128(V a, V b) { return vbicq_u8(b, a); }

inline V _mm_add_epi8(V a, V b) { return vaddq_u8(a, b); }
inline V _mm_sub_epi8(V a, V b) { return vsubq_u8(a, b); }
// Stops at 255 instead of wrapping: 250 + 10 gives 255, not 4.
inline V _mm_adds_epu8(V a, V b) { return vqaddq_u8(a, b); }
inline V _mm_add_epi16(V a, V b) { return v(vaddq_u16(u16(a), u16(b))); }
inline V _mm_sub_epi16(V a, V b) { return v(vsubq_u16(u16(a), u16(b))); }
inline V _mm_max_epu8(V a, V b) { return vmaxq_u8(a, b); }
inline V _mm_min_epu8(V a, V b) { return vminq_u8(a, b); }

inline V _mm_cmpeq_epi8(V a, V b) { return vceqq_u8(a, b); }
// Bytes compare as signed numbers here: 0x80 counts as -128 and is less than 0x01. Unsigned order
// would give other masks than SSE.
inline V _mm_cmpgt_epi8(V a, V b) { return vcgtq_s8(s8(a), s8(b)); }
inline V _mm_cmpgt_epi16(V a, V b) { return v(vcgtq_s16(s16(a), s16(b))); }
inline V _mm_cmplt_epi16(V a, V b) { return v(vcltq_s16(s16(a), s16(b))); }

// Shifts by a count (the kernels give constants; a vector shift takes any).
inline V _mm_srli_epi16(V a, int n) { return v(vshlq_u16(u16(a), vdupq_n_s16(static_cast<int16_t>(-n)))); }
inline V _mm_slli_epi16(V a, int n) { return v(vshlq_u16(u16(a), vdupq_n_s16(static_cast<int16_t>(n)))); }
// A negative count shifts right, and the signed lane type brings in copies of the sign bit: -5
// shifted by 1 gives -3. The unsigned forms above bring in zeros.
inline V _mm_srai_epi16(V a, int n) { return v(vshlq_s16(s16(a), vdupq_n_s16(static_cast<int16_t>(-n)))); }
inline V _mm_srli_epi32(V a, int n) { return v(vshlq_u32(u32(a), vdupq_n_s32(-n))); }
inline V _mm_slli_epi32(V a, int n) { return v(vshlq_u32(u32(a), vdupq_n_s32(n))); }
inline V _mm_srli_epi64(V a, int n) { return v(vshlq_u64(u64(a), vdupq_n_s64(-n))); }
inline V _mm_slli_epi64(V a, int n) { return v(vshlq_u64(u64(a), vdupq_n_s64(n))); }

inline V _mm_mullo_epi16(V a, V b) { return v(vmulq_u16(u16(a), u16(b))); }
inline V _mm_mullo_epi32(V a, V b) { return v(vmulq_u32(u32(a), u32(b))); }
// NEON has no direct form, so the full 32-bit products are made and vuzp2q picks their upper
// halves in lane order. 0x1234 * 0x0100 is 0x00123400, which gives 0x0012.
inline V _mm_mulhi_epu16(V a, V b) {
  const uint32x4_t lo = vmull_u16(vget_low_u16(u16(a)), vget_low_u16(u16(b)));
  const uint32x4_t hi = vmull_high_u16(u16(a), u16(b));
  return v(vuzp2q_u16(vreinterpretq_u16_u32(lo), vreinterpretq_u16_u32(hi)));
}
// unsigned bytes of a times signed bytes of b, pairs added with saturation
inline V _mm_maddubs_epi16(V a, V b) {
  // One product fits 16 bits, as it lies between 255 * -128 = -32640 and 255 * 127 = 32385. Only
  // the sum of a pair can overflow, so only the addition saturates: 32385 + 32385 gives 32767.
  const int16x8_t lo = vmulq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(a))), vmovl_s8(vget_low_s8(s8(b))));
  const int16x8_t hi = vmulq_s16(vreinterpretq_s16_u16(vmovl_high_u8(a)), vmovl_high_s8(s8(b)));
  return v(vqaddq_s16(vuzp1q_s16(lo, hi), vuzp2q_s16(lo, hi)));
}
// Products are made in 32 bits and neighbours added without saturation. Only a pair with all four
// inputs at -32768 wraps, to 0x80000000, just as on SSE.
inline V _mm_madd_epi16(V a, V b) {
  const int32x4_t lo = vmull_s16(vget_low_s16(s16(a)), vget_low_s16(s16(b)));
  const int32x4_t hi = vmull_high_s16(s16(a), s16(b));
  return v(vpaddq_s32(lo, hi));
}

// The input is read as signed: -5 becomes 0 and 300 becomes 255. The lanes of a fill the low half,
// those of b the high half.
inline V _mm_packus_epi16(V a, V b) { return vcombine_u8(vqmovun_s16(s16(a)), vqmovun_s16(s16(b))); }
// Limits to -128..127, so compare masks of 0 and -1 pass through unchanged.
inline V _mm_packs_epi16(V a, V b) { return v(vcombine_s8(vqmovn_s16(s16(a)), vqmovn_s16(s16(b)))); }
// Signed 32-bit lanes limited to 0..65535: -1 becomes 0 and 70000 becomes 65535.
inline V _mm_packus_epi32(V a, V b) { return v(vcombine_u16(vqmovun_s32(s32(a)), vqmovun_s32(s32(b)))); }
// Gives a0 b0 a1 b1 and so on; with b all zero this widens the low eight bytes of a to 16 bits.
inline V _mm_unpacklo_epi8(V a, V b) { return vzip1q_u8(a, b); }
inline V _mm_unpackhi_epi8(V a, V b) { return vzip2q_u8(a, b); }

// vqtbl1q gives zero for an index above 15, while SSE looks only at the high bit and the low four.
// The mask drops the bits between: 0x13 becomes 3 and picks byte 3, while 0x85 stays out of range
// and gives zero.
inline V _mm_shuffle_epi8(V a, V idx) { return vqtbl1q_u8(a, vandq_u8(idx, vdupq_n_u8(0x8F))); }
// vbslq chooses bit by bit, so the sign bit is first spread over its whole byte by the compare.
// Passing the mask directly would mix bits of a and b wherever a byte is neither 0x00 nor 0xFF.
inline V _mm_blendv_epi8(V a, V b, V mask) { return vbslq_u8(vcltq_s8(s8(mask), vdupq_n_s8(0)), b, a); }
// Bit i of imm takes 16-bit lane i from b, otherwise from a: 0x05 takes lanes 0 and 2 from b.
inline V _mm_blend_epi16(V a, V b, int imm) {
  const uint16_t m[8] = {static_cast<uint16_t>(imm & 1 ? 0xFFFF : 0),   static_cast<uint16_t>(imm & 2 ? 0xFFFF : 0),
                         static_cast<uint16_t>(imm & 4 ? 0xFFFF : 0),   static_cast<uint16_t>(imm & 8 ? 0xFFFF : 0),
                         static_cast<uint16_t>(imm & 16 ? 0xFFFF : 0),  static_cast<uint16_t>(imm & 32 ? 0xFFFF : 0),
                         static_cast<uint16_t>(imm & 64 ? 0xFFFF : 0),  static_cast<uint16_t>(imm & 128 ? 0xFFFF : 0)};
  return v(vbslq_u16(vld1q_u16(m), u16(b), u16(a)));
}
// Each sign bit is moved to the place of its lane within its half, then each half is summed. The
// bits are distinct, so the sum has no carries. With bytes 0 and 9 negative, the halves give 1 and
// 2, and the result is 0x0201.
inline int _mm_movemask_epi8(V x) {
  const int8_t w[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
  const uint8x16_t bits = vshlq_u8(vshrq_n_u8(x, 7), vld1q_s8(w));
  return static_cast<int>(vaddv_u8(vget_low_u8(bits)) | vaddv_u8(vget_high_u8(bits)) << 8);
}

// Byte moves with immediates: macros, as NEON takes constants there.
#define ISH32_NEON_EXT(a, b, n) vextq_u8((a), (b), (n))
// SSE puts a above b and shifts down by n bytes, while vextq takes the low part first, so the
// operands swap. With n = 4 the result is bytes 4 to 15 of b, then bytes 0 to 3 of a. n must be a
// constant from 0 to 15.
#define _mm_alignr_epi8(a, b, n) vextq_u8((b), (a), (n))
#define _mm_srli_si128(x, n) vextq_u8((x), vdupq_n_u8(0), (n))
// Takes the last n zeros, then the first 16 - n bytes of x: n = 3 gives three zeros and bytes 0 to
// 12. n must be 1 to 15, as 0 would ask vextq for offset 16, which it does not accept.
#define _mm_slli_si128(x, n) vextq_u8(vdupq_n_u8(0), (x), 16 - (n))
// Returns the changed vector and leaves x as it was; the lane i must be a constant from 0 to 15.
#define _mm_insert_epi8(x, b, i) vsetq_lane_u8(static_cast<uint8_t>(b), (x), (i))

}  // namespace ish32::neon
