// The ish32 command's arguments turned into jobs: each job one library line
// (or, for a listing or a test, one input). Plain functions of the argument
// vector and of a few facts about the surroundings, so that tests call them
// directly.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "messages.h"

namespace ish32tool {

enum class Mode { Create, Restore, List, Test };
enum class Overwrite { Never, Newer, Always, Ask };
enum class Format { Text, Json };
enum class Meter { Auto, Always, Never };

struct Job {
  std::string input;         // as the user gave it; "-" for standard input
  bool fromStdin = false;
  std::string line;          // the library line (empty for a listing, a test or a restore to standard output)
  bool unpassable = false;   // the input cannot be put into a line (told when the job runs)
  bool unreadable = false;   // line form: the library will not read the line
  bool toStdout = false;     // the ISH text, or the one file restored, goes to standard output
  bool found = false;        // found in a folder given with -r, not named by the user
  std::string outputFolder;  // the folder the job writes into; "" for standard output or an append
};

// What every job of a plan puts into its library line.
struct LineParts {
  std::optional<std::string> folder;  // /f=
  std::string switches;               // " /n /t50 ...", " /q"
  std::optional<std::string> append;  // /YA
  std::vector<std::string> patterns;  // /Y
  std::optional<std::string> name;    // --name: the name standard input is stored under
};

struct Plan {
  Mode mode = Mode::Create;
  bool lineForm = false;  // the library's own line form, passed through
  std::vector<Job> jobs;
  bool quiet = false;
  bool verbose = false;
  bool failFast = false;
  Meter meter = Meter::Auto;
  Format format = Format::Text;
  Overwrite overwrite = Overwrite::Never;  // restore
  bool force = false;                     // create: replace without asking
  bool recursive = false;                 // a folder means every regular file under it
  bool toStdout = false;                  // -o - or --stdout
  LineParts parts;
  bool help = false;
  bool version = false;
};

// A usage error: the message and what it names.
struct UsageError {
  Msg msg;
  std::string arg;
  std::string arg2;
};

// What the parse needs to know about the world.
struct Surroundings {
  bool stdinIsTerminal = false;
  // Whether a path names something that exists (the line form tells several
  // files from one name with blanks by it).
  std::function<bool(const std::string&)> exists;
};

struct Parsed {
  Plan plan;
  std::optional<UsageError> error;
};

// args: the arguments after the program's name.
Parsed parseArguments(const std::vector<std::string>& args, const Surroundings& where);

// The job of one input of a plan made by parseArguments (also for each
// file that -r finds under a folder).
Job makeJob(const Plan& plan, const std::string& input);

// The library line that restores the job's input into `folder` as the plan
// says, or nullopt when the line would not read back as meant.
std::optional<std::string> restoreLine(const Plan& plan, const Job& j, const std::string& folder);

// Every long option, without its "--" (for the help and the completion).
std::vector<std::string> longOptionNames();

// True for a word that is a switch of the library's line form ("/n",
// "/f=out", "/YA", "/t50", ...).
bool isLineSwitch(const std::string& word);

}  // namespace ish32tool
