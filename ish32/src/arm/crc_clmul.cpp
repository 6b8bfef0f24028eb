// CRC-16 by carry-less multiplication (PMULL); this file alone is built with
// the crypto extension, and runs only where the processor reports it.
#include <arm_neon.h>

#include "arm/paths.h"
#include "crc_tables.h"

namespace ish32::arm {
namespace {

using namespace crcdetail;

inline uint64x2_t clmul(uint64_t a, uint64_t b) {
  return vreinterpretq_u64_p128(vmull_p64(static_cast<poly64_t>(a), static_cast<poly64_t>(b)));
}

// As the x86-64 form (x86/crc_clmul.cpp): blocks of 16 bytes from the end,
// each 64-bit half times its place's power of x mod P, then Barrett.
inline uint64x2_t products(const uint8_t* p, size_t n) {
  static const uint8_t kRev[16] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  const uint8x16_t rev = vld1q_u8(kRev);
  const size_t head = n % 16, blocks = n / 16;
  const uint8_t* end = p + n;
  uint64x2_t acc = vdupq_n_u64(0);
  auto fold = [&](uint8x16_t x, const std::array<uint64_t, 2>& k) {
    const uint64x2_t w = vreinterpretq_u64_u8(x);
    acc = veorq_u64(acc, veorq_u64(clmul(vgetq_lane_u64(w, 0), k[0]), clmul(vgetq_lane_u64(w, 1), k[1])));
  };
  for (size_t b = 0; b < blocks; ++b) fold(vqtbl1q_u8(vld1q_u8(end - 16 * (b + 1)), rev), kC.block[b]);
  if (head) {
    const uint8x16_t sh = vreinterpretq_u8_s8(vld1q_s8(kC.head[head].data()));
    fold(vqtbl1q_u8(vld1q_u8(p), sh), kC.block[blocks]);
  }
  return acc;
}

// Barrett from below x^80, as the x86-64 form: q = (acc >> 16) plus the top
// of (acc >> 16) * floor(x^80 / P); the remainder from acc's low 16 bits.
inline uint16_t reduce(uint64x2_t acc) {
  const uint64_t lo = vgetq_lane_u64(acc, 0), hi = vgetq_lane_u64(acc, 1);
  const uint64_t t = lo >> 16 | hi << 48;
  const uint64_t q = t ^ vgetq_lane_u64(clmul(t, kC.mu80), 1);
  return static_cast<uint16_t>(lo ^ vgetq_lane_u64(clmul(q, 0x1021), 0));
}

uint16_t piece(uint16_t reg, const uint8_t* p, size_t n) {
  return reduce(veorq_u64(products(p, n), clmul(reg, kC.reg[n])));
}

// Data of a fixed length, as whole vectors from its start; the last vector
// keeps the bytes before N.
template <size_t N>
uint16_t fixed(const uint8_t* p) {
  constexpr auto& f = kFromStart<N>;
  uint64x2_t acc = vdupq_n_u64(0);
  for (size_t k = 0; k < f.kBlocks; ++k) {
    const uint8x16_t sh = vreinterpretq_u8_s8(vld1q_s8(kC.tail[k + 1 < f.kBlocks ? 0 : N % 16].data()));
    const uint64x2_t w = vreinterpretq_u64_u8(vqtbl1q_u8(vld1q_u8(p + 16 * k), sh));
    acc = veorq_u64(acc, veorq_u64(clmul(vgetq_lane_u64(w, 0), f.block[k][0]), clmul(vgetq_lane_u64(w, 1), f.block[k][1])));
  }
  return reduce(acc);
}

}  // namespace

extern const CrcKernels kClmulCrc = {updateByPieces<piece>, fixed<60>, fixed<66>, fixed<70>,
                                     fixed<63>,             fixed<69>, fixed<73>};

}  // namespace ish32::arm
