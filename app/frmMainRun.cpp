// frmMain's library-run members: command builder, execute, and the forwarders to the run engine.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/frmMain.h"
#include "library/CommandBuilder.h"
#include "library/ExecuteCommand.h"
#include "library/IshRun.h"
#include "platform/AnsiCodec.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"

using platform::MsgIcon;

namespace {

using platform::kCrLf;

template <int N>
int FirstChecked(QRadioButton* const (&buttons)[N]) {
    for (int i = 0; i < N; ++i) {
        if (buttons[i] && buttons[i]->isChecked()) return i;
    }
    return -1;
}

library::PanelValues ReadPanel(const frmMain& f) {
    library::PanelValues v;
    v.inputText = f.txtInputFile->text();
    v.inputCaption = f.lblInputFile->text();
    v.outputCaption = f.lblOutputFolder->text();
    v.clipboardLabel = f.mClipboardLabel;
    v.tempFile = f.mTempFile;
    v.outputFolder = f.txtOutputFolder->text();
    v.create = f.optSyori[0]->isChecked();
    v.escape = f.chkEscape->isChecked();
    v.titleLine = f.txtTitleLine->text();
    v.os = FirstChecked(f.optOS);
    v.code = FirstChecked(f.optMode);
    v.appendFile = f.chkAppendFile->isChecked();
    v.appendText = f.txtAppendFile->text();
    v.sameFile = FirstChecked(f.optSameFile);
    v.decodeFile = f.chkDecodeFile->isChecked();
    v.decodeText = f.txtDecodeFile->text();
    return v;
}

}  // namespace

QString frmMain::BuildCommandLine(QString& folder) {
    const library::Command c =
        library::BuildCommand(ReadPanel(*this), {mOsSwitch, mCodeSwitch, mSameFileSwitch},
                              platform::AnsiCodePage::system());
    folder = c.folder;
    return c.line;
}

QString frmMain::GetCommandPath(const QString& path) {
    return library::CommandPath(path, platform::AnsiCodePage::system());
}

short frmMain::GetIshFileList(const QString& path, QString& list) { return library::GetIshFileList(path, list); }
bool frmMain::CheckIshLibrary() { return library::CheckIshLibrary(); }
bool frmMain::RunIshCommand(const QString& line, const QString& folder) {
    // The progress window names the input as the box shows it (the clipboard's label too).
    const library::RunShown shown{optSyori[0]->isChecked() ? library::CallJob::Create : library::CallJob::Restore,
                                  txtInputFile->text()};
    return library::RunIshCommand(*this, line, folder, shown);
}
bool frmMain::MakeFolderPath(const QString& path) { return library::MakeFolderPath(path); }

// What a run reads of the window.
quint32 frmMain::handle() const { return windowHandle32(); }
bool frmMain::createMode() const { return optSyori[0]->isChecked(); }
void frmMain::runSucceeded() { selectionList.RunSucceeded(); }

void frmMain::cmdExcute_Click() {
    library::ExecuteCommand(*this, ReadPanel(*this), {mOsSwitch, mCodeSwitch, mSameFileSwitch});
}

void frmMain::focusBox(Box box) {
    switch (box) {
    case Box::Input: txtInputFile->setFocus(); break;
    case Box::OutputFolder: txtOutputFolder->setFocus(); break;
    case Box::AppendFile: txtAppendFile->setFocus(); break;
    }
}

bool frmMain::inputGiven() {
    if (library::InputGiven(txtInputFile->text(), lblInputFile->text())) return true;
    txtInputFile->setFocus();
    return false;
}

void frmMain::cmdCmdLine_Click() {
    if (!inputGiven()) return;
    QString folder;
    const QString line = BuildCommandLine(folder);
    gMsg = QStringLiteral("現在の設定のコマンド内容") + kCrLf + QStringLiteral("(") + line +
           QStringLiteral(")");
    platform::showMessage(gMsg, MsgIcon::Information, QStringLiteral("Command Line"));
}
