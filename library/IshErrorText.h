#pragma once
// Words for the library's result codes: slot i stands for the code 0x8005 + i.
#include <QString>

constexpr int kIshErrorTextCount = 51;
constexpr short kIshFirstErrorCode = -32763;  // 0x8005 as a 16-bit signed value

extern QString gIshErrorText[kIshErrorTextCount];

// Fills the table once at start-up; slots without a text stay empty.
void InitIshErrorText();
