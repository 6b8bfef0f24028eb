#pragma once
// Project-wide values shared by every window. They sit at the bottom of the
// program so that every part reads the same ones.
#include <QString>

extern QString gMsg;         // the text of the next message box
extern QString gAppName;     // "Tsumugi", set at start-up
extern QString gAppVersion;  // "1.10", set at start-up
extern QString gViewMode;    // "IshView" or "DecodeFile": the job of frmIshView at its next opening
