// The shared vectors split into lines whose part of the text is known from
// their place alone (a clean text is in order), so that damage can be aimed
// at a header copy, a data line, the V or the D line of a block.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "coding.h"

namespace ish32::test {

struct LineRole {
  enum Kind { Title, Header, Record } kind = Title;
  unsigned block = 0;   // records: 0-based block
  unsigned number = 0;  // records: 1..P data, n the V line, L the D line
};

struct VectorText {
  std::string vector;  // path under the vectors folder
  Coding coding = Coding::Jis7;
  Bytes original;      // the file the text holds
  std::vector<std::string> lines;
  std::vector<LineRole> roles;

  // A single-file text of the vectors and the input it was made from.
  VectorText(const std::string& vectorRel, const std::string& inputRel, Coding c)
      : VectorText(vectorRel, c, readFile(vectorsDir() + "/" + inputRel), readFile(vectorsDir() + "/" + vectorRel)) {}
  // A single-file text of `file` made some other way, known by `name`.
  VectorText(const std::string& name, Coding c, Bytes file, const Bytes& text)
      : vector(name), coding(c), original(std::move(file)) {
    lines = linesOf(text);
    const ModeParams& m = modeParams(c);
    const uint64_t records = dataRecordCount(original.size());
    uint64_t k = 0;  // record lines seen
    unsigned headers = 0;
    for (const std::string& l : lines) {
      LineRole r;
      const bool title = l.starts_with("<<<") || l.starts_with("---") || l.starts_with("\x1b[32m");
      if (!title && headers < 3) {
        r.kind = LineRole::Header;
        ++headers;
      } else if (!title) {
        // each block: its data lines, V, D
        const uint64_t perFull = m.P + 2;
        r.kind = LineRole::Record;
        r.block = static_cast<unsigned>(k / perFull);
        const unsigned at = static_cast<unsigned>(k % perFull);
        const unsigned rows = rowsIn(r.block, records);
        r.number = at < rows ? at + 1 : at == rows ? m.n : m.L;
        ++k;
      }
      roles.push_back(r);
    }
  }

  const ModeParams& mode() const { return modeParams(coding); }
  uint64_t dataRecordCount(uint64_t size) const { return (size + 2 + mode().P - 1) / mode().P; }
  unsigned blocks() const {
    const uint64_t r = dataRecordCount(original.size());
    return static_cast<unsigned>((r + mode().P - 1) / mode().P);
  }
  unsigned rowsIn(unsigned block, uint64_t records) const {
    return static_cast<unsigned>(std::min<uint64_t>(mode().P, records - uint64_t{block} * mode().P));
  }
  unsigned rowsIn(unsigned block) const { return rowsIn(block, dataRecordCount(original.size())); }

  size_t headerLine(unsigned copy) const {
    for (size_t i = 0, seen = 0; i < roles.size(); ++i)
      if (roles[i].kind == LineRole::Header && seen++ == copy) return i;
    throw std::out_of_range("no such header copy");
  }
  size_t recordLine(unsigned block, unsigned number) const {
    for (size_t i = 0; i < roles.size(); ++i)
      if (roles[i].kind == LineRole::Record && roles[i].block == block && roles[i].number == number) return i;
    throw std::out_of_range("no such record line");
  }
  size_t vLine(unsigned block) const { return recordLine(block, mode().n); }
  size_t dLine(unsigned block) const { return recordLine(block, mode().L); }

  Bytes text(std::string_view lineEnd = "\n") const { return joinLines(lines, lineEnd); }
};

}  // namespace ish32::test
