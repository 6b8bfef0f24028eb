#pragma once
// Where the clipboard restore keeps its text: the user's temporary folder + "~Tsumugi.tmp".
#include <QString>

namespace platform { class TempFolder; }

namespace app {
QString MakeTempFilePath(const platform::TempFolder& folder);
}  // namespace app
