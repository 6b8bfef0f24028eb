// The files -r finds under a folder.
#pragma once

#include <string>
#include <vector>

namespace ish32tool {

struct FolderWalk {
  std::vector<std::string> files;  // every regular file under the folder, paths sorted bytewise
  struct Problem {
    std::string path;  // a folder that could not be read
    int error;         // its errno
  };
  std::vector<Problem> problems;
};

// Every regular file under `folder` (the folder itself may be a link; no
// link under it is followed, to a file or a folder, so the walk never leaves
// it). Each path is `folder` joined with the names under it.
FolderWalk filesUnder(const std::string& folder);

}  // namespace ish32tool
