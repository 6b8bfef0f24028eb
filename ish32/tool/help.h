// The text of `ish32 --help`: every option, the line form, the exit statuses.
#pragma once

#include <string>

#include "messages.h"

namespace ish32tool {

std::string helpText(Lang lang);  // UTF-8

}  // namespace ish32tool
