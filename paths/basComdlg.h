#pragma once
// The open-file dialog and the filters of the main window's file choosers.
#include <QString>

#include "platform/AnsiCodec.h"

class QWidget;

namespace paths {

// Filter texts: description and pattern pairs, every item closed by "|".
extern const QString kFilterF1;
extern const QString kFilterF2;
extern const QString kFilterF3;
extern const QString kFilterF4;
extern const QString kFilterF5;
extern const QString kFilterF6;
extern const QString kFilterF7;
extern const QString kFilterAppendFile;

// The size of the dialog's file buffer, in ANSI bytes with the closing NUL.
constexpr int kOpenFileBufferBytes = 255;

// The filter of the input file's chooser, by mode and by what the box holds.
QString ChooseInputFileFilter(bool createMode, const QString& inputText);

// The initial folder as the dialog gets it: a trailing separator is cut,
// except from the root.
QString PrepareInitialFolder(QString folder);

}  // namespace paths

// Shows the open-file dialog. The result is the chosen file's full path, or
// empty when the user cancelled, the dialog failed, or the path does not fit
// the dialog's buffer in the ANSI code page (or cannot be written in it).
QString ShowOpenFileDialog(QWidget* owner, QString initialFolder, QString filter, QString title,
                           const platform::AnsiCodePage& codePage = platform::AnsiCodePage::system());
