// Runs the ish32 tool as a child: with more environment (a fault injector,
// for one), standard input from a file of the test's choice, within a time
// bound, and tells how it ended.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls_support.h"

extern char** environ;

namespace ish32::testing {

// After a normal exit signal stays 0; after a death by signal exitStatus stays -1. Both keep these
// defaults when the child could not be started.
struct ChildEnd {
  bool timedOut = false;
  int exitStatus = -1;  // when it exited
  int signal = 0;       // when a signal ended it
  std::string err;      // what it wrote to stderr
};

inline ChildEnd runToolWith(const std::vector<std::string>& args, const std::vector<std::string>& env,
                            const std::string& scratch, int seconds = 20, const std::string& input = "/dev/null") {
  // What the test gives wins over what the run inherits (the sanitizer and
  // thread runs set some of the same names): the first of a name is the one read.
  std::vector<std::string> envCopy(env.begin(), env.end());
  auto given = [&env](const char* e) {
    for (const std::string& g : env) {
      const size_t eq = g.find('=');
      if (eq != std::string::npos && std::strncmp(e, g.c_str(), eq + 1) == 0) return true;
    }
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!given(*e)) envCopy.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string tool = ISH32_CLI_PATH;
  std::vector<std::string> argCopy = args;
  std::vector<char*> argv{tool.data()};
  for (std::string& a : argCopy) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string errPath = scratch + "/.child-stderr";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ChildEnd end;
  pid_t pid;
  const bool started = posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&fa);
  if (!started) return end;
  int st = 0;
  for (int waited = 0;; waited += 10) {
    if (waitpid(pid, &st, WNOHANG) == pid) break;
    if (waited >= seconds * 1000) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      end.timedOut = true;
      break;
    }
    const timespec tick{0, 10 * 1000 * 1000};
    nanosleep(&tick, nullptr);
  }
  if (WIFEXITED(st)) end.exitStatus = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) end.signal = WTERMSIG(st);
  end.err = readFile(errPath);
  unlink(errPath.c_str());
  return end;
}

}  // namespace ish32::testing
