// The command line of Ish(): what it asks for, read into one value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec.h"

namespace ish32 {

enum class SamePolicy { Newer, Replace, Ask };

struct Command {
  bool create = false;
  std::string input;
  std::optional<std::string> folder;  // /f=
  // create
  bool escape = false;
  unsigned titleInterval = 50;
  unsigned volumeLines = 0;  // /mv: the most lines a volume; 0 = one text whatever its length
  uint8_t os = os::MsDos;
  Coding coding = Coding::Jis7;
  std::optional<std::string> appendTo;  // /YA
  // restore
  SamePolicy same = SamePolicy::Ask;
  std::vector<std::string> patterns;  // /Y, in order
};

// nullopt for a line that cannot be read (the exported call answers 0x801C).
std::optional<Command> parseCommandLine(std::string_view line);

// True when a switch starts somewhere in the line (after a blank), whether
// or not the line as a whole can be read.
bool holdsSwitch(std::string_view line);

}  // namespace ish32
