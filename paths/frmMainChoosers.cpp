// frmMain's chooser buttons: input, append file and output folder.
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/frmMain.h"
#include "paths/basComdlg.h"
#include "paths/basFoldTree.h"
#include "paths/basTsumugi.h"

namespace {
// After a chooser its box has the focus, the caret at the end of its text.
void focusAtEnd(QLineEdit* box) {
    // This focus reason does not make the line edit select its whole text, as tabbing into it
    // would.
    box->setFocus(Qt::OtherFocusReason);
    box->setCursorPosition(static_cast<int>(box->text().size()));
}
}  // namespace

// The text already in the box steers both the start folder and the filter, so it is read before
// the dialog opens.
void frmMain::cmdBrowseFile_Click() {
    const bool createMode = optSyori[0]->isChecked();
    const QString input = txtInputFile->text();
    const QString folder = input.isEmpty() ? QString() : GetFolderPart(input);
    const QString filter = ChooseInputFileFilter(createMode, input);
    const QString title = QStringLiteral("「") + lblInputFile->text() + QStringLiteral("」を選択");
    const QString chosen = ShowOpenFileDialog(this, folder, filter, title);
    // A cancel keeps the old text, but the focus moves to the box either way.
    if (!chosen.isEmpty()) txtInputFile->setText(chosen);
    focusAtEnd(txtInputFile);
}

// Unlike the input chooser, this one ignores what its box holds: no start folder and a fixed
// filter.
void frmMain::cmdAppendFile_Click() {
    const QString chosen =
        ShowOpenFileDialog(this, QString(), kFilterAppendFile, QStringLiteral("ISH形式追加先ファイルを選択"));
    if (!chosen.isEmpty()) txtAppendFile->setText(chosen);
    focusAtEnd(txtAppendFile);
}

// "/data.old/memo" becomes "/data.old/memo.ish", since a dot in a folder name is no extension.
// Leaving the box again changes nothing, as the text now has one.
void frmMain::txtAppendFile_LostFocus() {
    const QString text = txtAppendFile->text();
    if (!text.isEmpty() && GetExtensionPart(text).isEmpty()) txtAppendFile->setText(text + QStringLiteral(".ish"));
}

void frmMain::cmdBrowseFolder_Click() {
    QString start;
    // The typed output folder comes first, then the input file's folder; with both boxes empty the
    // browser gets no start folder.
    if (!txtOutputFolder->text().isEmpty()) {
        start = txtOutputFolder->text();
    } else if (!txtInputFile->text().isEmpty()) {
        start = GetFolderPart(txtInputFile->text());
        // No length test here, but the root keeps its separator.
        if (start.size() > 1 && start.endsWith(PathSeparator())) start.chop(1);
    }
    const QString title = QStringLiteral("「") + lblOutputFolder->text() + QStringLiteral("」を指定してください");
    const QString chosen = BrowseForFolder(this, start, title);
    if (!chosen.isEmpty()) txtOutputFolder->setText(chosen);
    focusAtEnd(txtOutputFolder);
}
