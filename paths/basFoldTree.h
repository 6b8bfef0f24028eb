#pragma once
// The folder browser and the special folders.
#include <QString>

#include "platform/AnsiCodec.h"
#include "platform/SpecialFolders.h"

class QWidget;

constexpr int CSIDL_DESKTOP = platform::csidl::Desktop;
constexpr int CSIDL_RECENT = platform::csidl::Recent;
constexpr int CSIDL_SENDTO = platform::csidl::SendTo;
constexpr int CSIDL_STARTMENU = platform::csidl::StartMenu;

namespace paths {

// Paths come back through a buffer of this many ANSI bytes, the closing NUL included.
constexpr int kMaxPathBytes = 260;
// The start selection is read as at most this many ANSI bytes.
constexpr int kStartSelectionBytes = 260;

// What the browser is told to select at start: the start folder cut to its
// first 260 ANSI bytes (at a character boundary); empty when that names no folder.
QString StartSelection(const QString& startFolder,
                       const platform::AnsiCodePage& codePage = platform::AnsiCodePage::system());

}  // namespace paths

// The browser over the whole file system with `startFolder` selected. The
// chosen folder's path, or empty on cancel or when the path does not fit.
QString BrowseForFolder(QWidget* owner, QString startFolder, QString title,
                        const platform::AnsiCodePage& codePage = platform::AnsiCodePage::system());
// The browser rooted at a special folder (0: no root), nothing selected.
QString BrowseForFolderInRoot(QWidget* owner, int rootFolder, QString title,
                              const platform::AnsiCodePage& codePage = platform::AnsiCodePage::system());
// A special folder's path; empty when it has none.
QString GetSpecialFolder(QWidget* owner, int folder,
                         const platform::AnsiCodePage& codePage = platform::AnsiCodePage::system());
