#include "cmdline.h"

#include <limits>

#include "volumes.h"

namespace ish32 {

namespace {

enum class Kind {
  Folder, Escape, NoEscape, Title, Volumes, Os, Code, Append, Newer, Replace, Ask, Pattern,
};

struct Switch {
  std::string_view text;
  Kind kind;
  bool takesText;  // the text up to the next switch is its argument
  uint8_t value = 0;
};

// Longer texts first where one is the start of another ("/YA " before "/Y ").
constexpr Switch kSwitches[] = {
    {"/f=", Kind::Folder, true},
    {"/YA ", Kind::Append, true},
    {"/Y ", Kind::Pattern, true},
    {"/s8", Kind::Code, false, uint8_t(Coding::Jis8)},
    {"/s7", Kind::Code, false, uint8_t(Coding::Jis7)},
    {"/ss", Kind::Code, false, uint8_t(Coding::ShiftJis)},
    {"/sn", Kind::Code, false, uint8_t(Coding::NonKana)},
    {"/e", Kind::Escape, false},
    {"/n", Kind::NoEscape, false},
    {"/m", Kind::Os, false, os::MsDos},
    {"/u", Kind::Os, false, os::Unix},
    {"/c", Kind::Os, false, os::CpM},
    {"/9", Kind::Os, false, os::Os9},
    {"/?", Kind::Os, false, os::Other},
    {"/*", Kind::Os, false, os::All},
    {"/r", Kind::Newer, false},
    {"/a", Kind::Replace, false},
    {"/q", Kind::Ask, false},
};

struct Token {
  size_t start;  // position of the "/"
  size_t end;    // first position after the switch text
  Kind kind;
  uint8_t value;
  std::string_view count;  // for /t and /mv
};

bool endsWord(std::string_view line, size_t pos) { return pos == line.size() || line[pos] == ' '; }

// A switch at pos (which follows a blank), or nullopt.
std::optional<Token> switchAt(std::string_view line, size_t pos) {
  std::string_view rest = line.substr(pos);
  for (const Switch& s : kSwitches) {
    if (!rest.starts_with(s.text)) continue;
    size_t end = pos + s.text.size();
    if (!s.takesText && !endsWord(line, end)) continue;
    return Token{pos, end, s.kind, s.value, {}};
  }
  // a count runs to the next blank; one holding "/" is part of a path
  using Counted = std::pair<std::string_view, Kind>;
  for (const auto& [text, kind] : {Counted{"/t", Kind::Title}, Counted{"/mv", Kind::Volumes}}) {
    if (!rest.starts_with(text)) continue;
    size_t end = pos + text.size();
    while (end < line.size() && line[end] != ' ') ++end;
    std::string_view count = line.substr(pos + text.size(), end - pos - text.size());
    if (count.find('/') == std::string_view::npos) return Token{pos, end, kind, 0, count};
  }
  return std::nullopt;
}

std::optional<unsigned> parseCount(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + unsigned(c - '0');
    if (v > std::numeric_limits<unsigned>::max()) return std::nullopt;
  }
  return unsigned(v);
}

bool isCreateKind(Kind k) {
  switch (k) {
    case Kind::Escape: case Kind::NoEscape: case Kind::Title: case Kind::Volumes: case Kind::Os:
    case Kind::Code: case Kind::Append:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool holdsSwitch(std::string_view line) {
  for (size_t pos = 1; pos < line.size(); ++pos)
    if (line[pos - 1] == ' ' && line[pos] == '/' && switchAt(line, pos)) return true;
  return false;
}

std::optional<Command> parseCommandLine(std::string_view line) {
  std::vector<Token> tokens;
  for (size_t pos = 1; pos < line.size(); ++pos) {
    if (line[pos - 1] != ' ' || line[pos] != '/') continue;
    if (auto t = switchAt(line, pos)) {
      tokens.push_back(*t);
      pos = t->end - 1;  // a switch text never holds the start of another
      // ("/YA " and "/Y " end in a blank: the next switch may start right after)
      if (line[pos] == ' ') --pos;
    }
  }

  // Each piece of text runs to the blank before the next switch.
  auto argumentAfter = [&](size_t i) {
    size_t from = tokens[i].end;
    size_t to = i + 1 < tokens.size() ? tokens[i + 1].start - 1 : line.size();
    return from <= to ? std::string(line.substr(from, to - from)) : std::string();
  };

  Command cmd;
  cmd.input = std::string(line.substr(0, tokens.empty() ? line.size() : tokens[0].start - 1));
  if (cmd.input.empty()) return std::nullopt;

  bool anyCreate = false, anyRestore = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    std::string arg = argumentAfter(i);
    const Switch* def = nullptr;
    for (const Switch& s : kSwitches)
      if (s.kind == t.kind) { def = &s; break; }
    // Text after a switch without argument is not allowed: the next switch
    // would have to start right after the blank.
    const bool blankOnly = arg.find_first_not_of(' ') == std::string::npos;
    if ((t.kind == Kind::Title || t.kind == Kind::Volumes || (def && !def->takesText)) && !blankOnly)
      return std::nullopt;
    if (isCreateKind(t.kind)) anyCreate = true; else if (t.kind != Kind::Folder) anyRestore = true;
    switch (t.kind) {
      case Kind::Folder:
        if (cmd.folder || arg.empty()) return std::nullopt;
        cmd.folder = arg;
        break;
      case Kind::Append:
        if (cmd.appendTo || arg.empty()) return std::nullopt;
        cmd.appendTo = arg;
        break;
      case Kind::Pattern:
        if (arg.empty()) return std::nullopt;
        cmd.patterns.push_back(arg);
        break;
      case Kind::Escape: cmd.escape = true; break;
      case Kind::NoEscape: cmd.escape = false; break;
      case Kind::Title: {
        auto n = parseCount(t.count);
        if (!n) return std::nullopt;
        cmd.titleInterval = *n;
        break;
      }
      case Kind::Volumes: {
        auto n = parseCount(t.count);
        if (!n) return std::nullopt;
        cmd.volumeLines = *n;
        break;
      }
      case Kind::Os: cmd.os = t.value; break;
      case Kind::Code: cmd.coding = Coding(t.value); break;
      case Kind::Newer: cmd.same = SamePolicy::Newer; break;
      case Kind::Replace: cmd.same = SamePolicy::Replace; break;
      case Kind::Ask: cmd.same = SamePolicy::Ask; break;
    }
  }
  if (anyCreate && anyRestore) return std::nullopt;
  // too few lines for a volume of one whole block, whatever the file
  if (cmd.volumeLines && cmd.volumeLines < fewestVolumeLines(cmd.coding, cmd.titleInterval)) return std::nullopt;
  cmd.create = anyCreate;
  return cmd;
}

}  // namespace ish32
