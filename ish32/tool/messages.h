// Every text the ish32 command shows, in English and Japanese: one table
// for its own messages and one for the library's result codes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ish32tool {

enum class Lang { English, Japanese };

// The language the system's own texts (strerror) come in, so that ours
// agree, found as gettext finds their catalog: none under the C and POSIX
// locales; else the first of the languages of LANGUAGE (when set), or the
// messages' locale that setlocale loaded (`loaded`, as
// setlocale(LC_MESSAGES, nullptr) names it), that the system has a catalog
// of its texts for (`hasCatalog`, asked of "ja_JP.UTF-8", "ja_JP", "ja"...).
// Japanese when that is Japanese.
Lang languageOf(const char* loaded, const char* languageList,
                const std::function<bool(const std::string&)>& hasCatalog);
// Of this process, once setlocale(LC_MESSAGES, "") has run.
Lang languageOfLoadedLocale();

enum class Msg {
  // usage errors
  UnknownOption,     // arg: the option as given
  MissingArgument,   // arg: the option
  NoArgumentWanted,  // arg: the option
  BadValue,          // arg: the value, arg2: the option
  BadCount,          // arg: the value
  BadVolumeLines,    // arg: the value
  TooFewVolumeLines, // arg: the count, arg2: the fewest
  Together,          // arg, arg2: two options
  OnlyCreate,        // arg: the option
  OnlyRestore,       // arg: the option
  OnlyList,          // arg: the option
  NotWith,           // arg: the option, arg2: the mode's option
  NoInput,
  StdinTwice,
  StdinNeedsName,
  NameWithoutStdin,
  NameWithSlash,     // arg: the name
  StdoutOneText,
  LineSwitchMixed,   // arg: the word
  EmptyArgument,
  TryHelp,
  // job messages
  NotRegular,
  NotInLine,           // arg: the path
  StdinName,           // how standard input is named in messages
  StdoutName,
  StdinSpoolFailed,    // arg: the folder, arg2: strerror
  StdinSpoolFull,      // arg: the folder
  StdinTooLarge,
  StdoutFailed,        // arg: strerror
  Stopped,
  StoppedTooLate,
  Made,                // arg: what was made
  Restored,            // arg: the folder
  Appended,            // arg: the file
  Running,             // arg: the line
  StdoutSetMissing,    // arg: what is missing of the set
  CompleteAcross,      // heading of the sets whole across the inputs listed
  TestSetMissing,      // arg: the volumes missing (volumeList)
  DamagedFile,         // arg: the name in the text
  FolderNeedsRecursive,  // put after the system's "Is a directory"
  AlreadyIsh,          // create -r: a .ish file found
  MoreThanOneFile,     // --stdout, a text of several files
  StdoutSpoolFull,     // arg: the folder
  StdoutSpoolFailed,   // arg: the folder, arg2: the reason
  NotWritten,
  StoppedPartOut,      // stopped while the file went to standard output
  TestIntact,          // arg: the name in the text
  TestRepairable,      // arg: the name in the text, arg2: records rebuilt
  TestDamaged,         // arg: the name in the text
  // what became of one file (arg: its path; arg2: strerror where there is one)
  LeftExisting,
  LeftNotOlder,
  LeftAsAnswered,
  NotReplacedAsAnswered,
  FileReadOnly,
  FolderReadOnly,
  FolderGone,
  NoSpaceFor,
  CannotMake,          // arg2: strerror
  CannotWrite,         // arg2: strerror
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

// What the library told of one file it did not put in place, UTF-8, with
// '\x01' where its path goes and '\x02' where the system's reason goes
// (both already in the terminal's charset); withError: there is a reason.
// Of a set: "NAME: volume 1 of 4 kept; volumes 2, 3, 4 still missing"
// (missing empty: its file is made from the volumes kept).
std::string volumesText(const std::string& name, unsigned volumes, const std::vector<uint32_t>& missing, Lang lang);
// "volume 3 of 4", "volumes 3, 4 of 4" (Japanese: "全4巻のうち第3, 4巻").
std::string volumeList(const std::vector<uint32_t>& volumes, unsigned of, Lang lang);
std::string noticeText(int16_t code, bool withError, bool folder, Lang lang);

// A UTF-8 text in the character set of the terminal's locale.
std::string forTerminal(const std::string& utf8);
// The locale's charset, found once.
const std::string& terminalCharset();

}  // namespace ish32tool
