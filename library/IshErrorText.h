#pragma once
// Words for the library's result codes: slot i stands for the code 0x8005 + i.
#include <QString>

namespace library {
constexpr int kIshErrorTextCount = 51;
constexpr short kIshFirstErrorCode = -32763;  // 0x8005 as a 16-bit signed value
}  // namespace library

extern QString gIshErrorText[library::kIshErrorTextCount];

// Fills the table once at start-up; slots without a text stay empty.
void InitIshErrorText();
