// A damage campaign: a seeded generator makes a few thousand damaged copies
// of the shared vectors. Every copy must give the exact file or a reported
// failure, never a wrong file; every copy whose damage the format can mend
// (one header copy intact; per block at most two lost records, the second
// one only with the D line there, per the rebuilding rules; lines of one
// block moved or copied among another's, which that block's V and D set
// aside) must restore. Some copies are of a file changed in two bytes so
// that its CRC-16 is the same with two records, or two blocks, swapped:
// there only the blocks' checks and the title lines stand between the text
// and a wrong file.
//
// ISH32_CAMPAIGN_SEED and ISH32_CAMPAIGN_CASES change the run;
// ISH32_CAMPAIGN_KEEP names a folder that gets a copy of every failing text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <random>

#include "calls_support.h"
#include "damage_support.h"
#include "records.h"

namespace ish32::test {
namespace {

enum class Kind {
  Lost,
  Duplicated,
  Swapped,
  Garbled,
  Truncated,
  Junk,
  LineEnds,
  CrossSwap,
  CrossCopy,
  StrayAndDamage,
  SwapCollision,
  BlockSwapCollision
};
constexpr Kind kKinds[] = {Kind::Lost,          Kind::Duplicated, Kind::Swapped,       Kind::Garbled,
                           Kind::Truncated,     Kind::Junk,       Kind::LineEnds,      Kind::CrossSwap,
                           Kind::CrossCopy,     Kind::StrayAndDamage, Kind::SwapCollision, Kind::BlockSwapCollision};
// The damage that needs a text of several blocks.
bool acrossBlocks(Kind k) { return k >= Kind::CrossSwap; }

const char* nameOf(Kind k) {
  switch (k) {
    case Kind::Lost: return "lost lines";
    case Kind::Duplicated: return "duplicated lines";
    case Kind::Swapped: return "swapped neighbours";
    case Kind::Garbled: return "garbled lines";
    case Kind::Truncated: return "truncated";
    case Kind::Junk: return "junk lines";
    case Kind::LineEnds: return "mixed line ends";
    case Kind::CrossSwap: return "cross-block swaps";
    case Kind::CrossCopy: return "cross-block copies";
    case Kind::StrayAndDamage: return "stray + 2nd damage";
    case Kind::SwapCollision: return "swap, CRC collides";
    case Kind::BlockSwapCollision: return "block swap, CRC col.";
  }
  return "";
}

// One line of a damaged copy: which line of the clean text it was (or -1
// for junk), and whether it is still that line unchanged.
struct Item {
  long source;
  std::string text;
  bool intact;
  std::string end = "\n";
  bool cut = false;  // (partly) after the end of a text cut short
};

struct Copy {
  std::vector<Item> items;
  size_t cutAt = SIZE_MAX;  // text cut short after this many bytes

  Bytes bytes() const {
    Bytes b;
    for (const Item& i : items) {
      b.insert(b.end(), i.text.begin(), i.text.end());
      b.insert(b.end(), i.end.begin(), i.end.end());
    }
    if (cutAt < b.size()) b.resize(cutAt);
    return b;
  }
  // Drops what the cut took: a line counts only when all its characters stayed.
  void applyCut() {
    if (cutAt == SIZE_MAX) return;
    size_t at = 0;
    for (Item& i : items) {
      if (at + i.text.size() > cutAt) i.intact = false, i.cut = true;
      at += i.text.size() + i.end.size();
    }
  }
};

std::string junkLine(std::mt19937& rng, const ModeParams& m) {
  std::uniform_int_distribution<int> kind(0, 3), len(0, 100);
  std::string s;
  switch (kind(rng)) {
    case 0: {  // prose
      static const char* words[] = {"Re:", "ISH", "the", "file", "> quoted", "from", "--", "<<<", "!!", "#"};
      for (int n = len(rng) / 8 + 1; n > 0; --n) s += std::string(words[rng() % 10]) + " ";
      break;
    }
    case 1:  // any bytes but line ends
      for (int n = len(rng); n > 0; --n) {
        char c = static_cast<char>(rng() & 0xFF);
        s += (c == '\n' || c == '\r') ? ' ' : c;
      }
      break;
    case 2:  // characters of record lines, at their length, starting like a header or a record
      s += "!#\"%&'"[rng() % 6];
      for (unsigned n = 1; n < m.lineChars; ++n) s += static_cast<char>(0x21 + rng() % 94);
      break;
    default:  // a title line
      s = "--- rand64k.bin (" + std::to_string(rng() % 1000) + "/1200) ---";
  }
  return s;
}

// A line that is not one of the clean text's own, yet decodes as a record of
// the mode or as a header: beyond what the check records can be asked to catch.
bool looksGenuine(const std::string& line, const ModeParams& m) {
  std::string clean;
  for (char c : line)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
  for (const std::string& l : {line, clean}) {
    const auto* p = reinterpret_cast<const uint8_t*>(l.data());
    uint8_t rec[kMaxRecord];
    uint16_t piece;
    if (decodeRecord(m.coding, p, l.size(), rec) && recordCrcOk(rec, m, piece)) return true;
    for (Coding hc : {Coding::Jis7, Coding::Jis8}) {
      Header h;
      if (decodeRecord(hc, p, l.size(), rec) && parseHeader(rec, modeParams(hc).L, h)) return true;
    }
  }
  return false;
}

struct Verdict {
  bool withinFormat = true;
};

// What the format can mend in this copy, from where each clean line went.
Verdict judge(const VectorText& t, const Copy& c) {
  const ModeParams& m = t.mode();
  Verdict v;
  size_t firstHeader = SIZE_MAX;
  for (size_t i = 0; i < c.items.size(); ++i) {
    const Item& it = c.items[i];
    // (what the cut took is lost, not foreign)
    if (!it.intact && !it.cut && looksGenuine(it.text, m)) v.withinFormat = false;
    if (it.intact && t.roles[size_t(it.source)].kind == LineRole::Header && firstHeader == SIZE_MAX) firstHeader = i;
  }
  if (firstHeader == SIZE_MAX) return {false};
  std::vector<bool> have(t.lines.size(), false);
  for (size_t i = firstHeader; i < c.items.size(); ++i)
    if (c.items[i].intact) have[size_t(c.items[i].source)] = true;
  for (unsigned b = 0; b < t.blocks(); ++b) {
    unsigned lostData = 0;
    for (unsigned s = 1; s <= t.rowsIn(b); ++s) lostData += have[t.recordLine(b, s)] ? 0 : 1;
    const bool vLost = !have[t.vLine(b)], dLost = !have[t.dLine(b)];
    const unsigned unknown = lostData + (lostData > 0 && vLost ? 1 : 0);
    if (unknown > 2 || (unknown == 2 && dLost)) v.withinFormat = false;
  }
  return v;
}

// What was swapped in a text made to collide: record j of blocks a and b,
// or (j = 0) blocks a and b whole.
struct Collision {
  unsigned a = 0, b = 0, j = 0;
};

// The file of t changed in two bytes of block a so that its CRC-16 stays
// the same with the swap, and its text (a title line every 50 lines).
VectorText collided(const VectorText& t, bool wholeBlocks, std::mt19937& rng, Collision& swap) {
  const ModeParams& m = t.mode();
  const size_t P = m.P, n = t.original.size();
  std::uniform_int_distribution<unsigned> block(0, t.blocks() - 2);  // blocks wholly of the file's bytes
  do {
    swap.a = block(rng);
    swap.b = block(rng);
  } while (swap.a == swap.b);
  if (swap.a > swap.b) std::swap(swap.a, swap.b);
  swap.j = wholeBlocks ? 0 : 1 + static_cast<unsigned>(rng() % P);
  const size_t len = wholeBlocks ? P * P : P;
  const size_t at = wholeBlocks ? 0 : (swap.j - 1) * P;
  const size_t oa = swap.a * P * P + at, ob = swap.b * P * P + at;
  Bytes d = t.original;
  // The CRC is affine: crc(x) ^ crc(y) is the register from zero over x ^ y.
  // Swapping changes both places by (A ^ B); two bytes k, k+1 of A, changed
  // by e, change that by e at both places. Find e that makes it zero.
  Bytes delta(n, 0);
  auto moved = [&](const Bytes& x) {
    std::fill(delta.begin(), delta.end(), 0);
    for (size_t i = 0; i < len; ++i) delta[oa + i] = delta[ob + i] = static_cast<uint8_t>(x[oa + i] ^ x[ob + i]);
    return crc16Update(0, delta.data(), n);
  };
  for (size_t k = 0; k + 1 < len; ++k) {
    uint16_t column[16];
    for (unsigned bit = 0; bit < 16; ++bit) {
      std::fill(delta.begin(), delta.end(), 0);
      const uint8_t v = static_cast<uint8_t>(1u << (bit % 8));
      delta[oa + k + bit / 8] = delta[ob + k + bit / 8] = v;
      column[bit] = crc16Update(0, delta.data(), n);
    }
    // solve sum of column[bit] for the bits of e = target (GF(2)), by elimination
    uint16_t target = moved(d);
    uint32_t rows[16];  // row r: the r-th CRC bit of each column (low 16), the target bit (bit 16)
    for (unsigned r = 0; r < 16; ++r) {
      rows[r] = (target >> r & 1u) << 16;
      for (unsigned bit = 0; bit < 16; ++bit) rows[r] |= (column[bit] >> r & 1u) << bit;
    }
    // (a swap's change is always a multiple of x + 1, a factor of the
    // polynomial: one equation too many, and the target meets it)
    unsigned rank = 0, pivotOf[16];
    for (unsigned c = 0; c < 16; ++c) {
      unsigned pivot = rank;
      while (pivot < 16 && !(rows[pivot] >> c & 1u)) ++pivot;
      if (pivot == 16) continue;
      std::swap(rows[rank], rows[pivot]);
      for (unsigned r = 0; r < 16; ++r)
        if (r != rank && (rows[r] >> c & 1u)) rows[r] ^= rows[rank];
      pivotOf[rank++] = c;
    }
    bool solvable = true;
    for (unsigned r = rank; r < 16; ++r) solvable = solvable && !(rows[r] >> 16 & 1u);
    if (!solvable) continue;
    uint16_t e = 0;
    for (unsigned r = 0; r < rank; ++r) e = static_cast<uint16_t>(e | (rows[r] >> 16 & 1u) << pivotOf[r]);
    d[oa + k] ^= static_cast<uint8_t>(e);
    d[oa + k + 1] ^= static_cast<uint8_t>(e >> 8);
    break;
  }
  EXPECT_EQ(moved(d), 0) << "the swap keeps the CRC-16";
  EncodeParams p;
  p.coding = t.coding;
  const Bytes text = encodeBytes(d, "rand64k.bin", p);
  return VectorText("made from " + t.vector, t.coding, d, text);
}

Copy damage(const VectorText& t, Kind kind, std::mt19937& rng, const Collision& swap) {
  Copy c;
  for (size_t i = 0; i < t.lines.size(); ++i) c.items.push_back({long(i), t.lines[i], true});
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const int times = 1 + int(rng() % 3);
  // a record line, and one of another block
  auto recordLine = [&]() {
    for (;;)
      if (const size_t i = pick(t.lines.size()); t.roles[i].kind == LineRole::Record) return i;
  };
  auto otherBlocks = [&](size_t i) {
    for (;;)
      if (const size_t j = recordLine(); t.roles[j].block != t.roles[i].block) return j;
  };
  switch (kind) {
    case Kind::Lost:
      for (int n = 1 + int(rng() % 4); n > 0 && !c.items.empty(); --n) c.items.erase(c.items.begin() + long(pick(c.items.size())));
      break;
    case Kind::Duplicated:
      for (int n = 0; n < times; ++n) {
        const size_t i = pick(c.items.size());
        c.items.insert(c.items.begin() + long(i) + 1, c.items[i]);
      }
      break;
    case Kind::Swapped:
      for (int n = 0; n < times; ++n) {
        const size_t i = pick(c.items.size() - 1);
        std::swap(c.items[i], c.items[i + 1]);
      }
      break;
    case Kind::Garbled:
      for (int n = 0; n < times; ++n) {
        Item& it = c.items[pick(c.items.size())];
        if (it.text.empty()) continue;
        if (rng() % 4 == 0) {
          it.text.resize(pick(it.text.size()));  // cut short
        } else {
          for (int k = 1 + int(rng() % 3); k > 0; --k) it.text[pick(it.text.size())] = static_cast<char>(0x20 + rng() % 0xE0);
        }
        it.intact = it.intact && it.text == t.lines[size_t(it.source)];
      }
      break;
    case Kind::Truncated: {
      size_t total = 0;
      for (const Item& it : c.items) total += it.text.size() + 1;
      c.cutAt = pick(total);
      c.applyCut();
      break;
    }
    case Kind::Junk:
      for (int n = 1 + int(rng() % 5); n > 0; --n)
        c.items.insert(c.items.begin() + long(pick(c.items.size() + 1)), Item{-1, junkLine(rng, t.mode()), false});
      break;
    case Kind::LineEnds:
      for (Item& it : c.items) {
        static const char* const ends[] = {"\n", "\r\n", "\r"};
        it.end = ends[rng() % 3];
      }
      break;
    case Kind::CrossSwap: {
      const size_t i = recordLine();
      std::swap(c.items[i], c.items[otherBlocks(i)]);
      break;
    }
    case Kind::CrossCopy:
    case Kind::StrayAndDamage: {
      const size_t i = recordLine(), j = otherBlocks(i);
      const Item copy = c.items[i];
      if (kind == Kind::StrayAndDamage) {
        // a line lost, or garbled, anywhere
        const size_t k = pick(c.items.size());
        if (rng() % 2) {
          c.items.erase(c.items.begin() + long(k));
        } else if (!c.items[k].text.empty()) {
          Item& it = c.items[k];
          it.text[pick(it.text.size())] = static_cast<char>(0x20 + rng() % 0xE0);
          it.intact = it.text == t.lines[size_t(it.source)];
        }
      }
      c.items.insert(c.items.begin() + long(std::min(j, c.items.size())), copy);
      break;
    }
    case Kind::SwapCollision:
      std::swap(c.items[t.recordLine(swap.a, swap.j)], c.items[t.recordLine(swap.b, swap.j)]);
      break;
    case Kind::BlockSwapCollision: {
      // each block with the title lines among its lines
      const size_t a0 = t.recordLine(swap.a, 1), a1 = t.dLine(swap.a) + 1;
      const size_t b0 = t.recordLine(swap.b, 1), b1 = t.dLine(swap.b) + 1;
      std::vector<Item> out(c.items.begin(), c.items.begin() + long(a0));
      out.insert(out.end(), c.items.begin() + long(b0), c.items.begin() + long(b1));
      out.insert(out.end(), c.items.begin() + long(a1), c.items.begin() + long(b0));
      out.insert(out.end(), c.items.begin() + long(a0), c.items.begin() + long(a1));
      out.insert(out.end(), c.items.begin() + long(b1), c.items.end());
      c.items = out;
      break;
    }
  }
  for (Item& it : c.items)
    if (it.source < 0) it.intact = false;
  return c;
}

struct Source {
  const char* vector;
  const char* input;
  Coding coding;
  int weight;
};

const Source kSources[] = {
    {"encoded/rand64k.jis7.unix.ish", "inputs/rand64k.bin", Coding::Jis7, 4},
    {"encoded/rand64k.jis8.msdos.ish", "inputs/rand64k.bin", Coding::Jis8, 4},
    {"encoded/rand64k.sjis.unix.ish", "inputs/rand64k.bin", Coding::ShiftJis, 4},
    {"encoded/rand64k.nkana.msdos.ish", "inputs/rand64k.bin", Coding::NonKana, 4},
    {"encoded/text.jis7.msdos.t0.ish", "inputs/readme.txt", Coding::Jis7, 1},
    {"encoded/text.sjis.unix.t10.ish", "inputs/readme.txt", Coding::ShiftJis, 1},
    {"encoded/text.jis8.unix.ish", "inputs/readme.txt", Coding::Jis8, 1},
    {"encoded/all256.nkana.unix.ish", "inputs/all256.bin", Coding::NonKana, 1},
    {"encoded/abc.jis7.unix.esc.ish", "inputs/abc.txt", Coding::Jis7, 1},
    {"encoded/empty.sjis.msdos.ish", "inputs/empty.bin", Coding::ShiftJis, 1},
    {"encoded/one.jis8.unix.ish", "inputs/one.bin", Coding::Jis8, 1},
    {"encoded/jname.nkana.msdos.ish", "inputs/jname-sjis-name.txt", Coding::NonKana, 1},
};

unsigned long envOr(const char* name, unsigned long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoul(v, nullptr, 10) : fallback;
}

void keep(const Bytes& text, unsigned long n) {
  if (const char* dir = std::getenv("ISH32_CAMPAIGN_KEEP"); dir && *dir)
    writeFile(std::string(dir) + "/case-" + std::to_string(n) + ".txt", text);
}

struct Tally {
  unsigned cases = 0, exact = 0, refused = 0, wrong = 0, withinFormat = 0, withinButRefused = 0;
};

using namespace ish32::testing;

class DamageCampaign : public CallsTest {};

TEST_F(DamageCampaign, NoWrongFileAndEverythingTheFormatCanMendRestores) {
  const unsigned long seed = envOr("ISH32_CAMPAIGN_SEED", 20240506);
  const unsigned long cases = envOr("ISH32_CAMPAIGN_CASES", 5000);
  std::mt19937 rng(static_cast<uint32_t>(seed));
  std::vector<VectorText> texts;
  std::vector<int> weights;
  for (const Source& s : kSources) {
    texts.emplace_back(s.vector, s.input, s.coding);
    weights.push_back(s.weight);
  }
  std::discrete_distribution<size_t> whichText(weights.begin(), weights.end());
  std::map<Kind, Tally> table;
  const std::string out = mkdirIn("out");

  for (unsigned long n = 0; n < cases; ++n) {
    const VectorText* t = &texts[whichText(rng)];
    const Kind kind = kKinds[rng() % std::size(kKinds)];
    if (acrossBlocks(kind))
      while (t->blocks() < 3) t = &texts[rng() % texts.size()];
    Collision swap;
    std::optional<VectorText> made;
    if (kind == Kind::SwapCollision || kind == Kind::BlockSwapCollision) {
      made.emplace(collided(*t, kind == Kind::BlockSwapCollision, rng, swap));
      t = &*made;
    }
    const Copy c = damage(*t, kind, rng, swap);
    Verdict v = judge(*t, c);
    // whole blocks in each other's places agree with their checks: only the title lines can tell
    if (kind == Kind::BlockSwapCollision) v.withinFormat = false;
    // Two D lines swapped: each block's rows agree with its V and not with
    // the D it holds, and rows and V of another block would do the same.
    if (kind == Kind::CrossSwap) {
      unsigned ds = 0;
      for (size_t i = 0; i < c.items.size(); ++i)
        if (c.items[i].source != long(i) && t->roles[size_t(c.items[i].source)].kind == LineRole::Record &&
            t->roles[size_t(c.items[i].source)].number == t->mode().L)
          ++ds;
      if (ds == 2) v.withinFormat = false;
    }
    const Bytes text = c.bytes();
    SCOPED_TRACE("case " + std::to_string(n) + " of seed " + std::to_string(seed) + ": " + t->vector + ", " +
                 nameOf(kind));

    const auto files = decodeBytes(text);
    bool restored = !files.empty(), wrong = false;
    for (const Restored& f : files) {
      if (f.result.good() && !(f.data == t->original)) wrong = true;
      restored = restored && f.result.good();
    }
    if (wrong) keep(text, n);
    EXPECT_FALSE(wrong) << "a wrong file";
    Tally& row = table[kind];
    ++row.cases;
    if (wrong) ++row.wrong;
    else ++(restored ? row.exact : row.refused);
    if (v.withinFormat) {
      ++row.withinFormat;
      if (!restored || files.size() != 1) {
        ++row.withinButRefused;
        ADD_FAILURE() << "within the format but not restored in one attempt";
        keep(text, n);
      }
    }

    // Now and then the whole call: what lands in the folder is the exact file or nothing.
    if (n % 25 == 0) {
      const std::string input = path("copy.txt");
      ish32::test::writeFile(input, text);
      const int16_t code = Ish(0, (input + " /f=" + out + " /a").c_str());
      for (const std::string& name : entriesOf(out))
        EXPECT_TRUE(ish32::test::readFile(out + "/" + name) == t->original) << name;
      if (code == ISH32_OK) {
        EXPECT_EQ(entriesOf(out).size(), 1u);
      }
      if (restored) {
        EXPECT_EQ(code, ISH32_OK);
      }
      for (const std::string& name : entriesOf(out)) unlink((out + "/" + name).c_str());
    }
  }

  Tally all;
  std::printf("damage campaign, seed %lu, %lu cases\n", seed, cases);
  std::printf("%-21s %6s %6s %8s %6s %14s %14s\n", "damage", "cases", "exact", "refused", "wrong", "within format",
              "within,refused");
  for (const auto& [kind, r] : table) {
    std::printf("%-21s %6u %6u %8u %6u %14u %14u\n", nameOf(kind), r.cases, r.exact, r.refused, r.wrong,
                r.withinFormat, r.withinButRefused);
    all.cases += r.cases;
    all.exact += r.exact;
    all.refused += r.refused;
    all.wrong += r.wrong;
    all.withinFormat += r.withinFormat;
    all.withinButRefused += r.withinButRefused;
  }
  std::printf("%-21s %6u %6u %8u %6u %14u %14u\n", "all", all.cases, all.exact, all.refused, all.wrong,
              all.withinFormat, all.withinButRefused);
  EXPECT_EQ(all.wrong, 0u);
  EXPECT_EQ(all.cases, cases);
}

}  // namespace
}  // namespace ish32::test
