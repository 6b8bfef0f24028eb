// The command-line grammar of Ish() over arbitrary bytes: never a crash, and
// a line that reads gives a command whose fields keep the grammar's promises.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cmdline.h"
#include "volumes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const bool switches = ish32::holdsSwitch(line);
  const std::optional<ish32::Command> cmd = ish32::parseCommandLine(line);
  if (!cmd) return 0;
  if (cmd->input.empty()) abort();
  if (cmd->folder && cmd->folder->empty()) abort();
  if (cmd->appendTo && cmd->appendTo->empty()) abort();
  for (const std::string& p : cmd->patterns)
    if (p.empty()) abort();
  // every argument is a piece of the line
  for (const std::string* part : {&cmd->input, cmd->folder ? &*cmd->folder : nullptr, cmd->appendTo ? &*cmd->appendTo : nullptr})
    if (part && line.find(*part) == std::string_view::npos) abort();
  // create switches and restore switches never mix
  if (cmd->create && !cmd->patterns.empty()) abort();
  if ((cmd->create || cmd->folder || !cmd->patterns.empty()) && !switches) abort();
  // volumes only for a create, and never too few lines for a block
  if (cmd->volumeLines && (!cmd->create || cmd->volumeLines < ish32::fewestVolumeLines(cmd->coding, cmd->titleInterval)))
    abort();
  return 0;
}
