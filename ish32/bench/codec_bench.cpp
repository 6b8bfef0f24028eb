// Encode and decode speed of each coding on a 32 MiB buffer, the record
// coding and the CRC of each code path, and a driver for measuring the
// memory of a decode or encode of a file:
//   ish32_bench --decode FILE       restores every file of FILE, bytes discarded
//   ish32_bench --encode FILE CODE  writes FILE as ISH text (CODE 7, 8, s, n) to stdout
// Without these arguments it runs the benchmarks (Google Benchmark flags apply).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "codec.h"
#include "coding.h"
#include "coding_kernels.h"
#include "crc.h"
#include "iobuf.h"
#include "simd.h"

namespace {

using Bytes = std::vector<uint8_t>;
// This has to be a multiple of 4, as input() fills four bytes at a time. It must also cover the
// slices taken by the record benchmarks: 4096 payloads of 60 bytes need 245760 bytes.
constexpr size_t kSize = 32u << 20;

// The buffer is filled on the first call and kept until the process ends, so a benchmark that
// fetches it before its loop does not time the filling. The fixed start value makes the bytes the
// same from run to run.
const Bytes& input() {
  static const Bytes b = [] {
    Bytes v(kSize);
    uint32_t x = 0x32324D42;
    for (size_t i = 0; i < kSize; i += 4) {
      // One xorshift step. The state must start nonzero, since zero would stay zero. The period of
      // 2^32 - 1 is far above the 8388608 words needed, so no word comes twice.
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      std::memcpy(&v[i], &x, 4);
    }
    return v;
  }();
  return b;
}

// The reader keeps references to both arguments, so they must outlive it. The caller sets pos to 0
// to read the buffer from the start again.
ish32::Reader memReader(const Bytes& b, size_t& pos) {
  return [&b, &pos](uint8_t* buf, size_t n) -> long {
    // With 100 bytes and pos at 96, a request for 16 gives 4 bytes and the next one gives 0. A pos
    // beyond the size would wrap the subtraction.
    const size_t k = std::min(n, b.size() - pos);
    std::memcpy(buf, b.data() + pos, k);
    pos += k;
    return static_cast<long>(k);
  };
}

// With keep false the text is only counted and the result is empty, so BM_Encode does not time a
// growing vector. With keep true the text is gathered for the decode and listing benchmarks.
Bytes encode(ish32::Coding c, const Bytes& data, bool keep) {
  Bytes out;
  size_t total = 0;
  ish32::EncodeParams p;
  p.coding = c;
  ish32::Encoder enc(
      [&](const uint8_t* d, size_t n) -> int {
        if (keep) out.insert(out.end(), d, d + n);
        total += n;
        return 0;
      },
      p);
  const ish32::HeaderName hn = ish32::makeHeaderName("bench.bin");
  size_t pos = 0;
  // Name and stamp are constants, so the text does not depend on the clock. The size is stated
  // before any data is read and equals what memReader delivers in total.
  enc.encode({hn.packed, hn.titleName, data.size(), ish32::DosStamp{0x58A63905u, -32400}}, memReader(data, pos));
  benchmark::DoNotOptimize(total);
  return out;
}

// The outcome starts as Truncated so that a decode which never reaches end() does not pass for a
// good one. Over several files the bytes add up, while the outcome is that of the last file ended.
class Discard : public ish32::DecodeHandler {
 public:
  size_t bytes = 0;
  ish32::Outcome outcome = ish32::Outcome::Truncated;
  bool begin(const ish32::FileInfo&) override { return true; }
  int write(const uint8_t*, size_t n) override {
    bytes += n;
    return 0;
  }
  void end(const ish32::FileInfo&, const ish32::FileResult& r) override { outcome = r.outcome; }
};

void BM_Encode(benchmark::State& state) {
  const auto c = static_cast<ish32::Coding>(state.range(0));
  const Bytes& data = input();
  for (auto _ : state) encode(c, data, false);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_Decode(benchmark::State& state) {
  const auto c = static_cast<ish32::Coding>(state.range(0));
  // The text is made once, outside the timed loop.
  const Bytes text = encode(c, input(), true);
  for (auto _ : state) {
    // Handler and position are new for each pass: an old position would leave nothing to read, and
    // an old byte count would make the check against kSize fail.
    Discard d;
    size_t pos = 0;
    ish32::decodeStream(memReader(text, pos), text.size(), d);
    if (d.bytes != kSize || d.outcome != ish32::Outcome::Ok) state.SkipWithError("decode failed");
  }
  // The rate counts restored bytes, not text bytes, so it compares directly with BM_Encode and
  // BM_Memcpy.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// Listing as IshFileList lists, without a host's progress callback (as
// listing was before it reported progress) and with one; run both with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=N.
class Lister : public ish32::DecodeHandler {
 public:
  ish32::Outcome outcome = ish32::Outcome::Truncated;
  bool begin(const ish32::FileInfo&) override { return true; }
  int write(const uint8_t*, size_t) override { return 0; }
  void end(const ish32::FileInfo&, const ish32::FileResult& r) override { outcome = r.outcome; }
};

// Passes progress on through a plain function pointer and a user pointer, which it does not own. A
// callback result of 0 becomes false, anything else true.
class ListerWithProgress : public Lister {
 public:
  using Callback = int (*)(uint64_t, uint64_t, void*);
  ListerWithProgress(Callback cb, void* user) : cb_(cb), user_(user) {}
  bool progress(uint64_t done, uint64_t total) override { return cb_(done, total, user_) != 0; }

 private:
  Callback cb_;
  void* user_;
};

int countProgress(uint64_t, uint64_t, void* user) {
  ++*static_cast<uint64_t*>(user);
  return 1;
}

void BM_List(benchmark::State& state) {
  const Bytes text = encode(ish32::Coding::Jis7, input(), true);
  uint64_t calls = 0;
  ish32::DecodeOptions o;
  o.listOnly = true;
  for (auto _ : state) {
    Lister plain;
    ListerWithProgress told(countProgress, &calls);
    // Both handlers are built in each pass and only the reference differs, so the two rows have
    // the same set-up cost and differ by the progress calls.
    Lister& l = state.range(0) ? static_cast<Lister&>(told) : plain;
    size_t pos = 0;
    ish32::decodeStream(memReader(text, pos), text.size(), l, o);
    if (l.outcome != ish32::Outcome::Ok) state.SkipWithError("listing failed");
  }
  benchmark::DoNotOptimize(calls);
  // Here the rate counts bytes of text, unlike the kSize rows.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_List)->Arg(0)->Arg(1)->ArgName("progress")->Unit(benchmark::kMillisecond);

// Indexed by the value of ish32::Coding, so the order must follow that enum. A fifth coding would
// also need the loops up to 4 and the sets array in recordSet() extended.
const char* kNames[] = {"jis7", "jis8", "shift_jis", "non-kana"};

void codings(benchmark::internal::Benchmark* b) {
  for (int c = 0; c < 4; ++c) b->Arg(c);
  b->ArgName("coding")->Unit(benchmark::kMillisecond);
}

// The peer of the rows above: a copy of the same 32 MiB into a buffer of its
// own (written once before, so no page is faulted in the loop).
void BM_Memcpy(benchmark::State& state) {
  const Bytes& data = input();
  Bytes out(kSize, 1);
  for (auto _ : state) {
    std::memcpy(out.data(), data.data(), kSize);
    // Makes the compiler treat the copied bytes as read, so that it cannot drop the copy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Apply(codings);
BENCHMARK(BM_Decode)->Apply(codings);

// Record level: 4096 different records of the coding, one path.
constexpr size_t kRecords = 4096;

// The two vectors run in parallel: lines[i] is the encoded form of recs[i].
struct RecordSet {
  std::vector<std::array<uint8_t, ish32::kRecBuf>> recs;
  std::vector<std::array<uint8_t, ish32::kLineBuf>> lines;
};

// Each coding's set is built when first asked for, and an empty recs marks one not yet built.
// There is no lock, so calls must come from one thread. The reference stays valid because the sets
// are static.
const RecordSet& recordSet(ish32::Coding c) {
  static RecordSet sets[4];
  RecordSet& s = sets[static_cast<int>(c)];
  if (s.recs.empty()) {
    const ish32::ModeParams& m = ish32::modeParams(c);
    const Bytes& data = input();
    s.recs.resize(kRecords);
    s.lines.resize(kRecords);
    for (size_t i = 0; i < kRecords; ++i) {
      auto& r = s.recs[i];
      r.fill(0);
      // Record numbers run from 1 to P and start over: with P = 60, i = 59 gives 60 and i = 60
      // gives 1.
      r[0] = static_cast<uint8_t>(i % m.P + 1);
      std::memcpy(r.data() + 1, data.data() + i * m.P, m.P);
      // The CRC covers the number and the payload, then goes into the last two bytes with the high
      // byte first: 0x1234 is stored as 0x12, 0x34.
      const uint16_t crc = ish32::crc16(r.data(), m.L - 2);
      r[m.L - 2] = static_cast<uint8_t>(crc >> 8);
      r[m.L - 1] = static_cast<uint8_t>(crc);
      s.lines[i].fill(0);
      // The scalar path makes the lines for all paths, so each decode kernel is timed on the same
      // input.
      ish32::codingKernels(ish32::SimdPath::Scalar)->encode[static_cast<int>(c)](r.data(), s.lines[i].data());
    }
  }
  return s;
}

// Returns null, with the run already marked as skipped, if the processor lacks the path or the
// path has no coding kernels. The caller must then return before using the pointer.
const ish32::CodingKernels* pathOr(benchmark::State& state, ish32::SimdPath p) {
  const ish32::CodingKernels* k = ish32::simdPathSupported(p) ? ish32::codingKernels(p) : nullptr;
  if (!k) state.SkipWithError("path not on this processor");
  return k;
}

void BM_EncodeRecord(benchmark::State& state) {
  const auto p = static_cast<ish32::SimdPath>(state.range(0));
  const auto c = static_cast<ish32::Coding>(state.range(1));
  const ish32::CodingKernels* k = pathOr(state, p);
  if (!k) return;
  const RecordSet& set = recordSet(c);
  uint8_t out[ish32::kLineBuf];
  size_t i = 0;
  for (auto _ : state) {
    k->encode[static_cast<int>(c)](set.recs[i].data(), out);
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kRecords;
  }
  // Items are records, so this rate is records per second and not bytes.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetLabel(std::string(ish32::simdPathName(p)) + " " + kNames[static_cast<int>(c)]);
}

void BM_DecodeRecord(benchmark::State& state) {
  const auto p = static_cast<ish32::SimdPath>(state.range(0));
  const auto c = static_cast<ish32::Coding>(state.range(1));
  const ish32::CodingKernels* k = pathOr(state, p);
  if (!k) return;
  const RecordSet& set = recordSet(c);
  uint8_t rec[ish32::kRecBuf];
  size_t i = 0;
  for (auto _ : state) {
    if (!k->decode[static_cast<int>(c)](set.lines[i].data(), rec)) state.SkipWithError("line refused");
    benchmark::DoNotOptimize(rec);
    i = (i + 1) % kRecords;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetLabel(std::string(ish32::simdPathName(p)) + " " + kNames[static_cast<int>(c)]);
}

// A line decoded and its record's CRC checked, as the decoders take a line:
// by the path's kernel that checks as it decodes, or by its decode kernel
// and then its CRC over the record as stored.
void BM_CheckedRecord(benchmark::State& state) {
  const auto p = static_cast<ish32::SimdPath>(state.range(0));
  const auto c = static_cast<ish32::Coding>(state.range(1));
  const ish32::CodingKernels* k = pathOr(state, p);
  if (!k) return;
  const ish32::ModeParams& m = ish32::modeParams(c);
  // Null where the path has no kernel that checks while decoding; the loop then takes the decode
  // and CRC pair.
  const auto checked = k->decodeChecked[static_cast<int>(c)];
  const auto decode = k->decode[static_cast<int>(c)];
  const auto crc = m.L == 63 ? ish32::crcKernels(p)->of63 : m.L == 69 ? ish32::crcKernels(p)->of69 : ish32::crcKernels(p)->of73;
  // A CRC run over a record together with its own stored CRC gives one constant for all correct
  // records of that length. Record 0 supplies the constant, and the loop compares against it.
  const uint16_t residue = crc(recordSet(c).recs[0].data());  // every record of the set is right
  const RecordSet& set = recordSet(c);
  uint8_t rec[ish32::kRecBuf];
  size_t i = 0;
  for (auto _ : state) {
    const bool ok = checked ? checked(set.lines[i].data(), rec) : decode(set.lines[i].data(), rec) && crc(rec) == residue;
    if (!ok) state.SkipWithError("line refused");
    benchmark::DoNotOptimize(rec);
    i = (i + 1) % kRecords;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetLabel(std::string(ish32::simdPathName(p)) + " " + kNames[static_cast<int>(c)]);
}

// The CRC of a record's payload (60 bytes) on the table and the carry-less path.
void BM_Crc16Record(benchmark::State& state) {
  const bool clmul = state.range(0) != 0;
  const ish32::CrcKernels* table = ish32::crcKernels(ish32::SimdPath::Scalar);
  // For the carry-less run this starts as null, so a search that finds nothing can be told apart.
  // The search skips paths that share the table's kernels and keeps the last match in
  // kAllSimdPaths.
  const ish32::CrcKernels* k = clmul ? nullptr : table;
  for (ish32::SimdPath p : ish32::kAllSimdPaths)
    if (clmul && ish32::simdPathSupported(p) && ish32::crcKernels(p) && ish32::crcKernels(p) != table)
      k = ish32::crcKernels(p);
  if (!k) {
    state.SkipWithError("no carry-less multiplication on this processor");
    return;
  }
  const Bytes& data = input();
  size_t i = 0;
  uint16_t acc = 0;
  for (auto _ : state) {
    // Folding each result into acc keeps the calls from being optimized away.
    acc = static_cast<uint16_t>(acc ^ k->of60(data.data() + 60 * i));
    i = (i + 1) % kRecords;
  }
  benchmark::DoNotOptimize(acc);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 60));
  state.SetLabel(clmul ? "clmul" : "table");
}

// Paths the processor lacks are registered too and show up as skipped through pathOr(). The
// argument order, path then coding, must match range(0) and range(1) in the benchmarks.
void pathsAndCodings(benchmark::internal::Benchmark* b) {
  for (ish32::SimdPath p : ish32::kAllSimdPaths)
    for (int c = 0; c < 4; ++c) b->Args({static_cast<int>(p), c});
  b->ArgNames({"path", "coding"});
}

BENCHMARK(BM_EncodeRecord)->Apply(pathsAndCodings);
BENCHMARK(BM_DecodeRecord)->Apply(pathsAndCodings);
BENCHMARK(BM_CheckedRecord)->Apply(pathsAndCodings);
BENCHMARK(BM_Crc16Record)->Arg(0)->Arg(1)->ArgName("clmul");

// The summary goes to stderr, and the exit code follows the status alone, not the outcome printed
// beside it.
int decodeFile(const char* path) {
  Discard d;
  const ish32::Result r = ish32::decodePath(path, d);
  std::fprintf(stderr, "status %d, %zu bytes restored, outcome %d\n", static_cast<int>(r.status), d.bytes,
               static_cast<int>(d.outcome));
  return r.ok() ? 0 : 1;
}

// Only the first character of the code counts, and anything but 8, s or n, even an empty string,
// means Jis7. The text goes to stdout, so nothing else may be printed there.
int encodeFile(const char* path, const char* code) {
  ish32::EncodeParams p;
  p.coding = code[0] == '8' ? ish32::Coding::Jis8
             : code[0] == 's' ? ish32::Coding::ShiftJis
             : code[0] == 'n' ? ish32::Coding::NonKana
                              : ish32::Coding::Jis7;
  ish32::Encoder enc(ish32::fdWriter(STDOUT_FILENO), p);
  return enc.encodePath(path).ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The driver modes are tested before the benchmark library sees the arguments, and they need the
  // exact count: --decode without a file falls through to the benchmarks.
  if (argc == 3 && std::strcmp(argv[1], "--decode") == 0) return decodeFile(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--encode") == 0) return encodeFile(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
