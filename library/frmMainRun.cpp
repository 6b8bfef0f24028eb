// frmMain's library-run members: command builder, gate and run, execute.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/Globals.h"
#include "app/frmMain.h"
#include "library/CommandBuilder.h"
#include "library/IshErrorText.h"
#include "library/IshLibrary.h"
#include "paths/basTsumugi.h"
#include "platform/AnsiCodec.h"
#include "platform/Cursor.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"

using platform::MsgIcon;
using platform::MsgResult;
using platform::PlatformError;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The first line of every message about the library, and the empty line after it.
QString LibraryHead() { return gAppName + QStringLiteral(" Ver") + gAppVersion + kCrLf + kCrLf; }

// Hundredths as "0.00", in whole numbers so no rounding can creep in.
QString VersionText(short hundredths) {
    // Widened to int so that negating the lowest short cannot overflow. The sign is written apart
    // because the division drops it: 37 gives "0.37", -5 gives "-0.05".
    const int v = hundredths;
    const int magnitude = v < 0 ? -v : v;
    return (v < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) +
           QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// The folder test: a folder or a normal file of that name.
bool FolderTest(const QString& path) {
    return platform::fileSystem().folderExists(path) || platform::fileSystem().fileExists(path);
}

bool FileTest(const QString& path) { return platform::fileSystem().fileExists(path); }

// The index of the first checked button, with null entries skipped, or -1 when none is checked. N
// comes from the array itself, so a group can grow without a change here.
template <int N>
int FirstChecked(QRadioButton* const (&buttons)[N]) {
    for (int i = 0; i < N; ++i) {
        if (buttons[i] && buttons[i]->isChecked()) return i;
    }
    return -1;
}

// Copies the panel into plain values, so the command builder gets no widgets. The input text goes
// in as it stands, with the clipboard label and the temporary file beside it. A group without a
// checked button passes on -1.
cmdline::PanelValues ReadPanel(const frmMain& f) {
    cmdline::PanelValues v;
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

// Answers the command line and, through folder, the folder that RunIshCommand names after a
// success. Both come from one reading of the panel, so they belong to the same settings.
QString frmMain::BuildCommandLine(QString& folder) {
    const cmdline::Command c =
        cmdline::BuildCommand(ReadPanel(*this), {mOsSwitch, mCodeSwitch, mSameFileSwitch},
                              platform::AnsiCodePage::system());
    folder = c.folder;
    return c.line;
}

QString frmMain::GetCommandPath(const QString& path) {
    return cmdline::CommandPath(path, platform::AnsiCodePage::system());
}

short frmMain::GetIshFileList(const QString& path, QString& list) {
    // The string gets its full length before the call, and the size passed is one less than it
    // holds.
    list = QString(1024, QLatin1Char(' '));
    platform::WaitCursor wait;  // the default pointer again also when the call raises
    return IshFileList(path, list, 1023);
}

// The gate before a run: first the version, then whether the library is busy. A PlatformError from
// either query is reported here and answers false, so the caller needs no handler for it.
bool frmMain::CheckIshLibrary() {
    try {
        const short v = IshGetVersion();
        // Versions are in hundredths: 36 and 37 pass without a word, while 35 or 38 brings up the
        // question.
        if (v < 36 || v > 37) {
            gMsg = gAppName + QStringLiteral(" Ver") + gAppVersion + kCrLf + kCrLf +
                   QStringLiteral("ISH32.DLLのバージョンがちがいます。") + kCrLf + kCrLf +
                   QStringLiteral("・現在の「") + gAppName +
                   QStringLiteral("」が対応しているバージョンは ") + VersionText(36) +
                   QStringLiteral("～") + VersionText(37) + QStringLiteral("です。") + kCrLf +
                   QStringLiteral("・インストールされている「ISH32.DLL」のバージョンは ") +
                   VersionText(v) + QStringLiteral("です。") + kCrLf + kCrLf +
                   QStringLiteral("処理結果に責任は持てませんが、実行しますか？");
            // Anything but Yes closes the gate. After a Yes the busy test below still applies.
            if (platform::askYesNo(gMsg, gAppName + QStringLiteral(" ISH32.DLLのバージョン不一致"),
                                   MsgResult::No) != MsgResult::Yes) {
                return false;
            }
        }
        if (IshGetRunning() != 0) {
            gMsg = LibraryHead() + QStringLiteral("現在ISH32.DLLは、他で使用中です。");
            platform::showMessage(gMsg, MsgIcon::Error, gAppName + QStringLiteral(" 実行時エラー"));
            return false;
        }
        return true;
    } catch (const PlatformError& e) {
        gMsg = LibraryHead() + QStringLiteral("ISH32.DLL へのアクセスに失敗しました。") + kCrLf +
               QStringLiteral("ISH32.DLL が SYSTEMフォルダに存在しているかを確認してください。") +
               kCrLf + kCrLf + platform::trappedErrorLine(e);
        platform::showMessage(gMsg, MsgIcon::Error, gAppName + QStringLiteral(" 実行時エラー"));
        return false;
    }
}

// Runs one command line and tells the user how it ended; true only for result code 0. A
// PlatformError is caught and reported here too, so callers see just the answer.
bool frmMain::RunIshCommand(const QString& line, const QString& folder) {
    try {
        short r;
        {
            // The inner block ends the wait pointer before any message box opens.
            platform::WaitCursor wait;
            r = Ish(windowHandle32(), line);
        }
        const QString prefix = LibraryHead() + (optSyori[0]->isChecked()
                                                    ? QStringLiteral("ＩＳＨファイルの作成")
                                                    : QStringLiteral("ＩＳＨファイルから復元"));
        if (r != 0) {
            gMsg = prefix + QStringLiteral("が正常に終了していません。") + kCrLf;
            // Codes below -32750 are warnings and set the icon and the word in the text; a warning
            // still answers false, as an error does.
            const bool warning = r < -32750;
            // The slot of the code, in 16-bit arithmetic: codes of 5 and up overflow.
            const int index = r + 32763;
            // The text table starts at code -32763: that code gives index 0, and -32751 gives 12.
            // Code 5 gives 32768, which no longer fits 16 bits, and -32764 gives -1. Both throws
            // end in the handler below, before the table is read.
            if (index > 32767) throw PlatformError(platform::errnum::Overflow, QString());
            if (index < 0 || index >= kIshErrorTextCount)
                throw PlatformError(platform::errnum::SubscriptOutOfRange, QString());
            // The cast shows the code as its 16-bit pattern: -32763 appears as 8005.
            gMsg += QStringLiteral("ISH32.DLL ") +
                    (warning ? QStringLiteral("Warning") : QStringLiteral("Error")) + kCrLf +
                    kCrLf + QStringLiteral("CODE=") +
                    QStringLiteral("%1").arg(static_cast<quint16>(r), 4, 16, QLatin1Char('0')).toUpper() +
                    QStringLiteral(" : ") + gIshErrorText[index];
            platform::showMessage(gMsg, warning ? MsgIcon::Warning : MsgIcon::Error,
                                  gAppName + QStringLiteral(" Error Or Warning"));
            return false;
        }
        if (!folder.isEmpty()) {
            gMsg = prefix + QStringLiteral("が正常に終了しました。") + kCrLf +
                   QStringLiteral("下記のフォルダを確認してください。") + kCrLf + kCrLf + folder;
            platform::showMessage(gMsg, MsgIcon::Information, gAppName + QStringLiteral(" 正常終了"));
        }
        // Reached only after code 0, once any success message is closed; a failed run has returned
        // before and leaves the field as it was.
        mListedFile.clear();
        return true;
    } catch (const PlatformError& e) {
        platform::cursor().showDefault();
        gMsg = QStringLiteral("ISH32.DLL へのアクセスに失敗しました。") + kCrLf +
               QStringLiteral("ISH32.DLL が SYSTEMフォルダに存在しているかを確認してください。") +
               kCrLf + kCrLf + platform::trappedErrorLine(e);
        platform::showMessage(gMsg, MsgIcon::Error, QStringLiteral("実行時エラー"));
        return false;
    }
}

// Walks the path from the top and makes each level that FolderTest does not find. With "/" as
// separator, "/a/b" becomes "/a/b/"; start 2 finds the separator at position 3 and gives "/a",
// then start 4 finds position 5 and gives "/a/b". An empty path becomes the separator alone, so
// the loop never runs and the answer is true.
bool frmMain::MakeFolderPath(const QString& path) {
    const QChar sep = PathSeparator();
    QString full = path;
    // The closing separator makes the last level end like the others, and it ensures that the
    // search in the loop always finds one.
    if (!full.endsWith(sep)) full += sep;
    // Positions count from 1. The root stands where a drive root would: it is
    // neither tested nor made.
    qsizetype start = full.size() > 1 && full.startsWith(sep) ? 2 : 1;
    QString level;
    try {
        while (start < full.size()) {
            // indexOf counts from 0 and p from 1, hence the -1 and +1. Taking p - 1 characters
            // leaves the separator out of the level.
            const qsizetype p = full.indexOf(sep, start - 1) + 1;
            level = full.left(p - 1);
            if (!FolderTest(level)) platform::fileSystem().makeFolder(level);
            start = p + 1;
        }
        return true;
    } catch (const PlatformError& e) {
        // level still holds the step that failed. The levels made before it stay in place.
        gMsg = QStringLiteral("新しいフォルダ ") + level + QStringLiteral("の作成に失敗しました。") +
               kCrLf + kCrLf + platform::trappedErrorLine(e);
        platform::showMessage(gMsg, MsgIcon::Error, QStringLiteral("フォルダ作成エラー"));
        return false;
    }
}

// Checks the input file, the output folder and the append file in that order, and only then builds
// and runs the command. Each refusal returns before the library is called, most with the focus on
// the field concerned.
void frmMain::cmdExcute_Click() {
    const QString inputCaption = lblInputFile->text();
    const QString outputCaption = lblOutputFolder->text();
    QString marker;  // the step in hand, for the trap's message
    QString input;
    try {
        if (txtInputFile->text().isEmpty()) {
            gMsg = QStringLiteral("「") + inputCaption + QStringLiteral("」が指定されていません。");
            platform::showMessage(gMsg, MsgIcon::Warning,
                                  QStringLiteral("「") + inputCaption + QStringLiteral("」エラー"));
            txtInputFile->setFocus();
            return;
        }
        // The clipboard label is only a display text; the file to test is then the temporary one.
        input = txtInputFile->text() == mClipboardLabel ? mTempFile : txtInputFile->text();

        // The marker is set just before a step that touches the file system and cleared after it,
        // so a later error is not blamed on this field.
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

        // Appending counts only in create mode, with the box checked and a name entered. A checked
        // box with an empty name is treated as no append, so the output folder is then tested as
        // usual.
        const bool append = optSyori[0]->isChecked() && chkAppendFile->isChecked() &&
                            !txtAppendFile->text().isEmpty();

        // An empty output folder is accepted without a question. With an append file the folder is
        // not tested or made; the user only confirms that it will be ignored.
        if (!txtOutputFolder->text().isEmpty()) {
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
                if (!FolderTest(out)) {
                    gMsg = QStringLiteral("「") + outputCaption + QStringLiteral("」") + out +
                           QStringLiteral("が見つかりません。") + kCrLf + kCrLf +
                           QStringLiteral("新しく作成しますか？");
                    if (platform::askYesNo(gMsg, QStringLiteral("「") + outputCaption +
                                                     QStringLiteral("」確認")) != MsgResult::Yes) {
                        txtOutputFolder->setFocus();
                        return;
                    }
                    // MakeFolderPath has already told the user of a failure, so only the focus is
                    // set here.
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
                // The folder is made only when missing; a failure has been reported by then, and
                // the run ends before the command is built.
                if (!FolderTest(folder) && !MakeFolderPath(folder)) {
                    txtAppendFile->setFocus();
                    return;
                }
            }
            marker.clear();
        }

        marker.clear();
        QString folder;
        const QString line = BuildCommandLine(folder);
        // The answer is not needed, since RunIshCommand reports success and failure itself. A
        // PlatformError raised while the line is built reaches the handler below with an empty
        // marker and gets the general message.
        RunIshCommand(line, folder);
    } catch (const PlatformError& e) {
        // The marker tells which step raised the error and so which name the message shows; the
        // error's own line is added in every case.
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

void frmMain::cmdCmdLine_Click() {
    if (txtInputFile->text().isEmpty()) {
        const QString caption = lblInputFile->text();
        gMsg = QStringLiteral("「") + caption + QStringLiteral("」が指定されていません。");
        platform::showMessage(gMsg, MsgIcon::Warning,
                              QStringLiteral("「") + caption + QStringLiteral("」エラー"));
        txtInputFile->setFocus();
        return;
    }
    QString folder;
    // The line comes from the same builder as in cmdExcute_Click, so it is what a run with these
    // settings would pass. Nothing is run and no file is tested; folder only fills the parameter.
    const QString line = BuildCommandLine(folder);
    gMsg = QStringLiteral("現在の設定のコマンド内容") + kCrLf + QStringLiteral("(") + line +
           QStringLiteral(")");
    platform::showMessage(gMsg, MsgIcon::Information, QStringLiteral("Command Line"));
}
