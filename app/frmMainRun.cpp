// frmMain's library-run members: command builder, execute, and the forwarders to the run engine.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/frmMain.h"
#include "library/CommandBuilder.h"
#include "library/IshRun.h"
#include "paths/basTsumugi.h"
#include "platform/AnsiCodec.h"
#include "platform/FileSystem.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"
#include "ui/FormKit.h"

using platform::MsgIcon;
using platform::MsgResult;
using platform::PlatformError;

namespace {

using platform::kCrLf;

bool FileTest(const QString& path) { return platform::fileSystem().fileExists(path); }

// N is deduced from the array itself, so the loop bound follows the button group. Returns the
// index of the first checked button, or -1 when none is checked.
template <int N>
int FirstChecked(QRadioButton* const (&buttons)[N]) {
    for (int i = 0; i < N; ++i) {
        // A null slot is skipped, so a group with gaps can be passed.
        if (buttons[i] && buttons[i]->isChecked()) return i;
    }
    return -1;
}

// Takes a snapshot of the controls and changes nothing. The three option indices line up with the
// switch arrays that BuildCommandLine hands over next to it: optOS[0] checked gives os = 0, which
// belongs to mOsSwitch[0]. A group with nothing checked comes through as -1.
library::PanelValues ReadPanel(const frmMain& f) {
    library::PanelValues v;
    v.inputText = f.txtInputFile->text();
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

// Reads the panel anew on each call, so the line reflects the controls at that moment. The command
// line is the return value; the folder that goes with it comes back through the parameter.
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

// Checks the input, then the output folder, then the append file, and only then builds and runs
// the command. Every early return leaves before the run, most of them with the focus on the box to
// correct. A PlatformError from any step ends in the one handler below.
void frmMain::cmdExcute_Click() {
    const QString inputCaption = lblInputFile->text();
    const QString outputCaption = lblOutputFolder->text();
    QString marker;  // the step in hand, for the trap's message
    QString input;
    try {
        if (!ui::InputGiven(txtInputFile, inputCaption)) return;
        // The clipboard label is only a display text, so the file to look for is then mTempFile.
        // The variable is declared outside the try so that the handler can name the same path.
        input = txtInputFile->text() == mClipboardLabel ? mTempFile : txtInputFile->text();

        // The marker is set just around a step's file checks. A PlatformError thrown in between is
        // then reported as that step's "not found" message; with an empty marker it gets the
        // general one.
        marker = QStringLiteral("ifn");
        if (!FileTest(input)) {
            gMsg = QStringLiteral("「") + inputCaption + QStringLiteral("」") + input +
                   QStringLiteral("が見つかりません。");
            platform::showMessage(gMsg, MsgIcon::Warning,
                                  QStringLiteral("「") + inputCaption + QStringLiteral("」エラー"));
            txtInputFile->setFocus();
            return;
        }
        marker.clear();

        // All three conditions are needed. A box still ticked in restore mode, or ticked with an
        // empty path, does not count as appending, and the output folder is then checked as usual.
        const bool append = optSyori[0]->isChecked() && chkAppendFile->isChecked() &&
                            !txtAppendFile->text().isEmpty();

        // The folder is optional: an empty box skips both the question and the test.
        if (!txtOutputFolder->text().isEmpty()) {
            // When appending, the folder is not used, so it is neither tested nor made; the user
            // only confirms that it will be ignored.
            if (append) {
                gMsg = QStringLiteral("追加ファイルが指定されているため、") + kCrLf +
                       QStringLiteral("「") + outputCaption + QStringLiteral("」は無視されます。") +
                       kCrLf + kCrLf + QStringLiteral("処理を続けますか？");
                if (platform::askYesNo(gMsg, QStringLiteral("「") + outputCaption +
                                                 QStringLiteral("」無視")) != MsgResult::Yes) {
                    return;
                }
            } else {
                marker = QStringLiteral("ofn");
                const QString out = txtOutputFolder->text();
                if (!library::FolderTest(out)) {
                    gMsg = QStringLiteral("「") + outputCaption + QStringLiteral("」") + out +
                           QStringLiteral("が見つかりません。") + kCrLf + kCrLf +
                           QStringLiteral("新しく作成しますか？");
                    if (platform::askYesNo(gMsg, QStringLiteral("「") + outputCaption +
                                                     QStringLiteral("」確認")) != MsgResult::Yes) {
                        txtOutputFolder->setFocus();
                        return;
                    }
                    // Reached only after a Yes. A failure to make the folder stops the run and
                    // sends the user back to the box.
                    if (!MakeFolderPath(out)) {
                        txtOutputFolder->setFocus();
                        return;
                    }
                }
                marker.clear();
            }
        }

        if (append) {
            marker = QStringLiteral("afn");
            const QString appendText = txtAppendFile->text();
            if (!FileTest(appendText)) {
                gMsg = QStringLiteral("指定された追加ファイル ") + appendText +
                       QStringLiteral("が見つかりません。") + kCrLf + kCrLf +
                       QStringLiteral("新しく作成しますか？");
                if (platform::askYesNo(gMsg, QStringLiteral("追加ファイル確認")) != MsgResult::Yes) {
                    txtAppendFile->setFocus();
                    return;
                }
                // The file itself is made by the library; only its folder is made here.
                const QString folder = GetFolderPart(appendText);
                // The && makes the folder only when it is missing; an existing one goes straight
                // on to the run.
                if (!library::FolderTest(folder) && !MakeFolderPath(folder)) {
                    txtAppendFile->setFocus();
                    return;
                }
            }
            marker.clear();
        }

        marker.clear();
        QString folder;
        const QString line = BuildCommandLine(folder);
        RunIshCommand(line, folder);
    } catch (const PlatformError& e) {
        // The text boxes are read again here, except for the input, whose path may have been
        // swapped for the temporary file.
        if (marker == QLatin1String("ifn")) {
            gMsg = QStringLiteral("「") + inputCaption + QStringLiteral("」") + input +
                   QStringLiteral("が見つかりません。");
        } else if (marker == QLatin1String("ofn")) {
            gMsg = QStringLiteral("「") + outputCaption + QStringLiteral("」") +
                   txtOutputFolder->text() + QStringLiteral("が見つかりません。");
        } else if (marker == QLatin1String("afn")) {
            gMsg = QStringLiteral("追加出力ファイル ") + txtAppendFile->text() +
                   QStringLiteral("が見つかりません。");
        } else {
            gMsg = QStringLiteral("予測していないトラップ可能なエラーが発生しました。");
        }
        gMsg += kCrLf + kCrLf + platform::trappedErrorLine(e);
        platform::showMessage(gMsg, MsgIcon::Error, QStringLiteral("実行時エラー"));
    }
}

// Uses the same builder as the run, so the line shown is the one the current settings give. Only
// an empty input is turned away: files and folders are not checked, nothing is created, and the
// folder result is not shown.
void frmMain::cmdCmdLine_Click() {
    if (!ui::InputGiven(txtInputFile, lblInputFile->text())) return;
    QString folder;
    const QString line = BuildCommandLine(folder);
    gMsg = QStringLiteral("現在の設定のコマンド内容") + kCrLf + QStringLiteral("(") + line +
           QStringLiteral(")");
    platform::showMessage(gMsg, MsgIcon::Information, QStringLiteral("Command Line"));
}
