// Every text the ish32 command shows, in English and Japanese: one table
// for its own messages and one for the library's result codes.
#pragma once

#include <cstdint>
#include <string>

namespace ish32tool {

enum class Lang { English, Japanese };

// Japanese when the locale that names the messages (LC_ALL, LC_MESSAGES,
// LANG, the first one set) is a Japanese one.
Lang languageOf(const char* lcAll, const char* lcMessages, const char* lang);
Lang languageFromEnvironment();

enum class Msg {
  // usage errors
  UnknownOption,     // arg: the option as given
  MissingArgument,   // arg: the option
  NoArgumentWanted,  // arg: the option
  BadValue,          // arg: the value, arg2: the option
  BadCount,          // arg: the value
  Together,          // arg, arg2: two options
  OnlyCreate,        // arg: the option
  OnlyRestore,       // arg: the option
  OnlyList,          // arg: the option
  NotWithList,       // arg: the option
  NoInput,
  StdinTwice,
  StdinNeedsName,
  NameWithoutStdin,
  NameWithSlash,     // arg: the name
  StdoutOnlyCreate,
  LineSwitchMixed,   // arg: the word
  EmptyArgument,
  TryHelp,
  // job messages
  NotRegular,
  NotInLine,           // arg: the path
  StdinName,           // how standard input is named in messages
  StdoutName,
  StdinSpoolFailed,    // arg: strerror
  StdoutFailed,        // arg: strerror
  Stopped,
  Made,                // arg: what was made
  Restored,            // arg: the folder
  Appended,            // arg: the file
  Running,             // arg: the line
  DamagedFile,         // arg: the name in the text
  Replace,             // arg: the path; the question
  ReplaceDated,        // arg: the path, arg2: the two times
  ReplaceNoOneToAsk,
  MeterLeft,           // "left"
};

// The text of a message, UTF-8, with "%1" and "%2" replaced.
std::string text(Msg m, Lang lang, const std::string& arg = {}, const std::string& arg2 = {});

// The library's result codes in words (UTF-8); never a bare constant name.
std::string resultText(int16_t code, Lang lang);

// Exit status for a result: 0 success, 1 warning (something left alone),
// 2 error.
int exitStatusOf(int16_t code);

// A UTF-8 text in the character set of the terminal's locale.
std::string forTerminal(const std::string& utf8);
// The locale's charset, found once.
const std::string& terminalCharset();

}  // namespace ish32tool
