// frmMain's chooser buttons: input, append file and output folder. Where each
// chooser starts is paths/PanelChoosers' rule; the boxes are the window's.
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/frmMain.h"
#include "ui/FormKit.h"

// Runs the chooser buttons: each asks choosers_ for a path, puts a non-empty answer in its box and
// moves the focus there either way. The input and output choosers also get a fresh snapshot of the
// panel, whose values must follow the field order of ChooserPanel.
paths::ChooserPanel frmMain::chooserPanel() const {
    return {optSyori[0]->isChecked(), txtInputFile->text(), lblInputFile->text(), txtOutputFolder->text(),
            lblOutputFolder->text()};
}

void frmMain::cmdBrowseFile_Click() {
    const QString chosen = choosers_.ChooseInputFile(chooserPanel());
    if (!chosen.isEmpty()) txtInputFile->setText(chosen);
    ui::FocusAtEnd(txtInputFile);
}

void frmMain::cmdAppendFile_Click() {
    const QString chosen = choosers_.ChooseAppendFile();
    if (!chosen.isEmpty()) txtAppendFile->setText(chosen);
    ui::FocusAtEnd(txtAppendFile);
}

void frmMain::txtAppendFile_LostFocus() {
    const QString text = txtAppendFile->text();
    const QString named = paths::PanelChoosers::AppendFileName(text);
    // setText clears the undo history and moves the cursor, so an unchanged name is not written
    // back.
    if (named != text) txtAppendFile->setText(named);
}

void frmMain::cmdBrowseFolder_Click() {
    const QString chosen = choosers_.ChooseOutputFolder(chooserPanel());
    if (!chosen.isEmpty()) txtOutputFolder->setText(chosen);
    ui::FocusAtEnd(txtOutputFolder);
}
