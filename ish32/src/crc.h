// CRC-16 (polynomial 1021, MSB first, start FFFF, final complement) and the
// common reflected CRC-32 (EDB88320), both as running registers; the CRC-16
// functions of each code path as one table (CrcKernels), the chooser's pick.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "simd.h"

namespace ish32 {

// The CRC-16 functions of a code path, bound as one table (as the coding
// kernels are): by table look-ups (every processor, crc.cpp), or by
// carry-less multiplication (crc_clmul.cpp of x86/ and arm/).
struct CrcKernels {
  // Advances a register (no final complement) over data of any length.
  uint16_t (*update)(uint16_t reg, const uint8_t* data, size_t n);
  // The register from zero over data of a fixed length, one function for
  // each: a record's payload (60, 66, 70) or a whole record (63, 69, 73).
  // The data is read as whole 16-byte vectors from its start (up to 15
  // bytes past its end), so that a record stored a vector at a time is read
  // back as it was stored.
  using Fixed = uint16_t (*)(const uint8_t* data);
  Fixed of60, of66, of70;
  Fixed of63, of69, of73;
};

namespace scalar {
extern const CrcKernels kCrc;
}

// The CRC of a path: by carry-less multiplication on a vector path where the
// processor has it, else by table; nullptr when the path is not built into
// this library (the chooser, simd.cpp, decides).
const CrcKernels* crcKernels(SimdPath p);
// The CRC of activeSimdPath().
const CrcKernels& activeCrcKernels();

// Advances a CRC-16 register (no final complement) over data, on the path in use.
uint16_t crc16Update(uint16_t reg, const uint8_t* data, size_t n);
// The fixed-length function of the path in use for a payload (60, 66, 70)
// or a whole record (63, 69, 73), for the loops that take it once.
CrcKernels::Fixed activeCrc16Of(size_t n);
// The CRC-16 value of data: register FFFF, complemented at the end.
inline uint16_t crc16(const uint8_t* data, size_t n) {
  return static_cast<uint16_t>(crc16Update(0xFFFF, data, n) ^ 0xFFFF);
}

namespace crcdetail {
// x^d mod 11021 (the register is linear: moving it over d zero bits is a
// multiplication by this).
constexpr uint16_t xPow(unsigned d) {
  uint32_t r = 1;
  for (unsigned i = 0; i < d; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= 0x11021;
  }
  return static_cast<uint16_t>(r);
}
// a * b mod 11021 for polynomials of degree below 16.
constexpr uint16_t mulMod(uint16_t a, uint16_t b) {
  uint32_t r = 0;
  for (int i = 15; i >= 0; --i) {
    r <<= 1;
    if (r & 0x10000) r ^= 0x11021;
    if (b >> i & 1) r ^= a;
  }
  return static_cast<uint16_t>(r);
}
// x^(8n) mod 11021 for any n (by squaring: n may be a file's length).
constexpr uint16_t xPowBytes(uint64_t n) {
  uint16_t r = 1, b = xPow(8);
  for (; n; n >>= 1, b = mulMod(b, b))
    if (n & 1) r = mulMod(r, b);
  return r;
}
}  // namespace crcdetail

// A CRC-16 register moved on over n zero bytes, n fixed. The register is
// linear in its start and in the data, so the register over a piece of n
// bytes from any start is shift(start) ^ crc16Update(0, piece, n): one pass
// over a record's payload gives both the record CRC and the file CRC.
class Crc16Shift {
 public:
  constexpr explicit Crc16Shift(size_t n) {
    const uint16_t k = crcdetail::xPow(static_cast<unsigned>(8 * n));
    for (unsigned b = 0; b < 256; ++b) {
      hi_[b] = crcdetail::mulMod(static_cast<uint16_t>(b << 8), k);
      lo_[b] = crcdetail::mulMod(static_cast<uint16_t>(b), k);
    }
  }
  uint16_t operator()(uint16_t reg) const { return static_cast<uint16_t>(hi_[reg >> 8] ^ lo_[reg & 0xFF]); }

 private:
  std::array<uint16_t, 256> hi_{}, lo_{};
};

class Crc16 {
 public:
  Crc16() = default;
  // A register from a given start (0: the register of a piece alone, to be
  // joined to what comes before it by a shift).
  explicit Crc16(uint16_t reg) : reg_(reg) {}
  void update(const uint8_t* data, size_t n) { reg_ = crc16Update(reg_, data, n); }
  // Adds a piece of the shift's length whose register from zero is piece.
  void append(uint16_t piece, const Crc16Shift& shift) { reg_ = static_cast<uint16_t>(shift(reg_) ^ piece); }
  // The same for a piece of n bytes, n of any size.
  void append(uint16_t piece, uint64_t n) {
    reg_ = static_cast<uint16_t>(crcdetail::mulMod(reg_, crcdetail::xPowBytes(n)) ^ piece);
  }
  uint16_t value() const { return static_cast<uint16_t>(reg_ ^ 0xFFFF); }
  uint16_t reg() const { return reg_; }

 private:
  uint16_t reg_ = 0xFFFF;
};

uint32_t crc32Update(uint32_t reg, const uint8_t* data, size_t n);

class Crc32 {
 public:
  void update(const uint8_t* data, size_t n) { reg_ = crc32Update(reg_, data, n); }
  uint32_t value() const { return reg_ ^ 0xFFFFFFFFu; }

 private:
  uint32_t reg_ = 0xFFFFFFFFu;
};

}  // namespace ish32
