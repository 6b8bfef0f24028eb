#pragma once
// The restore-file selection behind the main window's panel: the archive list
// of the restore input, and which input the selection list was filled for.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "restore/ListCache.h"

namespace restore {

class RestorePanel;

class SelectionList {
public:
    // The input box was left: a restore input must be a file with ISH data,
    // whose archive list is fetched; a create input is only remembered.
    void InputLeft(RestorePanel& panel);
    // The names for the selection list when it is opened for `input`; nothing
    // when the list was filled for that input already.
    std::optional<QStringList> NamesToList(const QString& input);
    // The list dialog's text for the input (the temporary file standing for
    // the clipboard's label), handed to `show`; the user is told when the
    // input holds no ISH data or its list cannot be had.
    void ShowIshView(const RestorePanel& panel, const std::function<void(const QString& text)>& show);

    // The input box was emptied: its list is gone.
    void InputEmptied() { mFileList.clear(); }
    // A run succeeded: the list is filled again the next time it is shown.
    void RunSucceeded() { mListedFile.clear(); }

    QString mFileList;    // the archive list text of the restore input
    QString mListedFile;  // the input for which the selection list was filled
    // The lists the batch fetched, for an input listed again.
    ListCache lists;
};

}  // namespace restore
