// frmMain's restore side: the panel as the restore classes see it, the
// selection panel, the list dialog and the passed-file batch.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "app/frmMain.h"
#include "app/frmMainLayout.h"
#include "platform/Globals.h"
#include "restore/ArchiveList.h"
#include "restore/BatchRunner.h"
#include "restore/frmIshView.h"
#include "ui/FormKit.h"

// ---- the panel as the restore side sees it ----------------------------------

bool frmMain::restoreMode() const { return optSyori[1]->isChecked(); }
bool frmMain::clipboardChecked() const { return chkClipboard->isChecked(); }
QString frmMain::inputText() const { return txtInputFile->text(); }
QString frmMain::inputCaption() const { return lblInputFile->text(); }
QString frmMain::clipboardLabel() const { return mClipboardLabel; }
QString frmMain::tempFile() const { return mTempFile; }
// The mode is used directly as an index into two entries, so callers must pass 0 or 1.
QString frmMain::modeInput(int mode) const { return mModeInput[mode]; }
void frmMain::setModeInput(int mode, const QString& text) { mModeInput[mode] = text; }

// Shows the text either locked on grey for the clipboard or editable on white. Read-only stops the
// user but not setText. The text goes in last, so that txtInputFile_Change, which it may set off
// at once, already finds the box in its new state.
void frmMain::showInput(const QString& text, bool clipboard) {
    ui::SetBoxColour(txtInputFile, clipboard ? ui::kGreyBox : ui::kWhiteBox);
    txtInputFile->setAutoFillBackground(true);
    txtInputFile->setReadOnly(clipboard);
    txtInputFile->setText(text);
}

// Unlike showInput, this leaves the colour and the lock of the box as they are.
void frmMain::setInputText(const QString& text) { txtInputFile->setText(text); }
void frmMain::focusInput() { txtInputFile->setFocus(); }
void frmMain::setBrowseFileEnabled(bool enabled) { cmdBrowseFile->setEnabled(enabled); }
void frmMain::uncheckClipboard() { chkClipboard->setChecked(false); }

// Does nothing when the box is already unchecked. Otherwise the toggled handler runs inside
// setChecked, before the panel is updated here. Updating more than once is harmless, because the
// target size is worked out from the base size each time and not from the current one.
void frmMain::closeDecodeFilePanel() {
    if (!chkDecodeFile->isChecked()) return;
    chkDecodeFile->setChecked(false);
    UpdateDecodeFilePanel();
}

// ---- clipboard restore and the selection panel ------------------------------

void frmMain::ApplyClipboardRestore() { clipboardRestore.Apply(*this); }
void frmMain::txtInputFile_LostFocus() { selectionList.InputLeft(*this); }

// Unchecked in restore mode, the window is 400 twips lower than the base; checked, it is 300
// higher, so opening the panel adds 700. In create mode the panel is hidden even if the box is
// checked, and the target size is left alone. Form_Resize comes last because it applies the
// targets set above.
void frmMain::UpdateDecodeFilePanel() {
    const bool restore = optSyori[1]->isChecked();
    bool show = false;
    if (!chkDecodeFile->isChecked()) {
        if (restore) {
            mTargetWidth = mBaseWidth;
            mTargetHeight = mBaseHeight - kRestoreHeightLess;
        }
    } else if (restore) {
        show = true;
        mTargetWidth = mBaseWidth;
        mTargetHeight = mBaseHeight + kSelectionHeightMore;
        // If there is nothing to list, the pattern and the list keep their contents. A returned
        // list replaces both, even when it is empty.
        if (const auto names = selectionList.NamesToList(txtInputFile->text())) {
            txtDecodeFile->clear();
            lstDecodeFile->clear();
            lstDecodeFile->addItems(*names);
        }
    }
    fraDecodeFile->setVisible(show);
    lblDecodeFile->setVisible(show);
    txtDecodeFile->setVisible(show);
    lstDecodeFile->setVisible(show);
    Form_Resize();
}

// Rebuilds the whole pattern from the selection, so text typed by hand is overwritten. The names
// come in list order, not in the order they were clicked.
void frmMain::lstDecodeFile_Click() {
    QStringList picked;
    for (int i = 0; i < lstDecodeFile->count(); ++i)
        if (lstDecodeFile->item(i)->isSelected()) picked << lstDecodeFile->item(i)->text();
    txtDecodeFile->setText(restore::JoinDecodeFilePattern(picked));
}

// ---- the list dialog ----------------------------------------------------------

void frmMain::cmdIshView_Click() {
    if (!inputGiven()) return;
    selectionList.ShowIshView(*this, [this](const QString& text) {
        // Set before the dialog is constructed, here and in EditDecodeFile, which uses the same
        // dialog class for the other mode. exec() blocks until the dialog closes, so it can live
        // on the stack.
        gViewMode = QStringLiteral("IshView");
        frmIshView view(chkClipboard, txtDecodeFile, this);
        view.setDetailText(text);
        view.exec();
    });
}

void frmMain::EditDecodeFile() {
    gViewMode = QStringLiteral("DecodeFile");
    frmIshView editor(chkClipboard, txtDecodeFile, this);
    editor.prepareEditMode();
    editor.exec();
}

void frmMain::txtDecodeFile_KeyDown(int keyCode, Qt::KeyboardModifiers shift) {
    if (keyCode != Qt::Key_F2) return;
    // Other modifier bits, such as the keypad one, are masked out first. F2 alone opens the
    // editor, and so does any combination with Shift, for example Ctrl+Shift+F2, while Ctrl+F2 and
    // Alt+F2 do not.
    const Qt::KeyboardModifiers state = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (state == Qt::NoModifier || (state & Qt::ShiftModifier)) EditDecodeFile();
}

void frmMain::txtDecodeFile_DblClick() { EditDecodeFile(); }

// ---- passed-file batch ----------------------------------------------------

void frmMain::ProcessPassedFiles(int count, const QString& text) {
    // The switches are taken by fixed index, not from the option buttons, so the user's choices on
    // the panel do not select them. The runner works on the lists held by selectionList.
    restore::BatchRunner(*this, {mSameFileSwitch[2], mOsSwitch[0], mCodeSwitch[1]}, selectionList.lists)
        .ProcessPassedFiles(count, text);
}

void frmMain::Form_OLEDragDrop(const QStringList& files) {
    // A drop without file names (text, say) has nothing for the batch.
    if (files.isEmpty()) return;
    // Each name is followed by a null character, the last one too: files a and b give four
    // characters and a count of 2.
    QString text;
    for (const QString& f : files) text += f + QChar(u'\0');
    ProcessPassedFiles(static_cast<int>(files.size()), text);
}
