#pragma once
// Special folders by their shell number. Here:
//   0  desktop    the XDG desktop folder
//   8  recent     the program's own folder of recent launchers under $XDG_DATA_HOME
//   9  send-to    $XDG_DATA_HOME/Thunar/sendto (the file manager's "send to" menu)
//  11  start menu $XDG_DATA_HOME/applications
// The folders are per user and are made when missing. Any other number, or a
// folder that cannot be made, has no path.
#include <QString>

namespace platform {

namespace csidl {
constexpr int Desktop = 0;
constexpr int Recent = 8;
constexpr int SendTo = 9;
constexpr int StartMenu = 11;
}  // namespace csidl

class SpecialFolders {
public:
    virtual ~SpecialFolders() = default;
    // The folder's path without a trailing separator; empty when it has none.
    virtual QString path(int number) const;
};

SpecialFolders& specialFolders();
void setSpecialFolders(SpecialFolders* replacement);  // not owned; nullptr = the real one

}  // namespace platform
