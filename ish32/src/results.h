// Result codes of the exported calls and their texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec.h"

namespace ish32 {

// The text of a code as the result-code table words it (UTF-8); "" for a
// code without a text.
std::string_view resultText(int16_t code);

// Codes below 0x8012 (signed) are warnings, the others errors.
bool isWarning(int16_t code);

// Which call a codec status comes from: the codes differ between the two.
enum class Job { Create, Restore };
int16_t codeForStatus(const Result& r, Job job);
// The code of a file operation's errno: disk full, read-only, a folder
// missing, else the job's own code for a file it cannot make or write.
int16_t codeForErrno(int err, Job job);
// The same for a file put in place in `folder`: a missing folder only when
// it is gone (a link can say ENOENT when another process's rename wins a
// race for the same name).
int16_t placingCode(int err, const std::string& folder, Job job);

}  // namespace ish32
