// frmMain's library-run members: the command-line box, execute, and what a run reads of the window.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/frmMain.h"
#include "library/CommandBuilder.h"
#include "library/ExecuteCommand.h"
#include "platform/AnsiCodec.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"

using platform::MsgIcon;

namespace {

using platform::kCrLf;

// N is taken from the array, so one helper serves option groups of different sizes. Null entries
// are skipped, and -1 means that none is checked. With only the third button checked the answer is
// 2.
template <int N>
int FirstChecked(QRadioButton* const (&buttons)[N]) {
    for (int i = 0; i < N; ++i) {
        if (buttons[i] && buttons[i]->isChecked()) return i;
    }
    return -1;
}

}  // namespace

// A snapshot by value: the shown command line and the real run both start from here, so a new
// setting has to be added here to reach either.
library::PanelValues frmMain::panelValues() const {
    library::PanelValues v;
    v.inputText = txtInputFile->text();
    v.inputCaption = lblInputFile->text();
    v.outputCaption = lblOutputFolder->text();
    v.clipboardLabel = mClipboardLabel;
    v.tempFile = mTempFile;
    v.outputFolder = txtOutputFolder->text();
    // The first optSyori button alone decides create or restore, the same test as in createMode().
    v.create = optSyori[0]->isChecked();
    v.escape = chkEscape->isChecked();
    v.titleLine = txtTitleLine->text();
    v.os = FirstChecked(optOS);
    v.code = FirstChecked(optMode);
    v.appendFile = chkAppendFile->isChecked();
    v.appendText = txtAppendFile->text();
    v.sameFile = FirstChecked(optSameFile);
    v.decodeFile = chkDecodeFile->isChecked();
    v.decodeText = txtDecodeFile->text();
    return v;
}

// Gives the line as its result and the folder through the reference, overwriting what the caller
// had there.
QString frmMain::BuildCommandLine(QString& folder) {
    const library::Command c =
        library::BuildCommand(panelValues(), {mOsSwitch, mCodeSwitch, mSameFileSwitch},
                              platform::AnsiCodePage::system());
    folder = c.folder;
    return c.line;
}

// What a run reads of the window.
quint32 frmMain::handle() const { return windowHandle32(); }
bool frmMain::createMode() const { return optSyori[0]->isChecked(); }
void frmMain::runSucceeded() { selectionList.RunSucceeded(); }

// Hands over the window itself along with the values, so the run can call back through handle(),
// createMode(), focusBox() and runSucceeded().
void frmMain::cmdExcute_Click() {
    library::ExecuteCommand(*this, panelValues(), {mOsSwitch, mCodeSwitch, mSameFileSwitch});
}

void frmMain::focusBox(Box box) {
    switch (box) {
    case Box::Input: txtInputFile->setFocus(); break;
    case Box::OutputFolder: txtOutputFolder->setFocus(); break;
    case Box::AppendFile: txtAppendFile->setFocus(); break;
    }
}

bool frmMain::inputGiven() {
    // The caption is judged together with the text. On a refusal the focus moves to the input box
    // before false is returned.
    if (library::InputGiven(txtInputFile->text(), lblInputFile->text())) return true;
    txtInputFile->setFocus();
    return false;
}

void frmMain::cmdCmdLine_Click() {
    if (!inputGiven()) return;
    // Needed only for the call: this box shows the line and drops the folder.
    QString folder;
    const QString line = BuildCommandLine(folder);
    gMsg = QStringLiteral("現在の設定のコマンド内容") + kCrLf + QStringLiteral("(") + line +
           QStringLiteral(")");
    platform::showMessage(gMsg, MsgIcon::Information, QStringLiteral("Command Line"));
}
