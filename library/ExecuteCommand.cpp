/*
 * Checks the panel's paths one after another, stops at the first that fails, and otherwise builds
 * the command line and hands it to RunIshCommand. A Step variable owned by ExecuteCommand is
 * passed by reference through the checks: each sets it before touching the file system and clears
 * it on success. When a PlatformError interrupts a check, the step therefore still tells TrapText
 * which path to name. Message texts go through the shared gMsg.
 */
#include "library/ExecuteCommand.h"

#include "paths/basTsumugi.h"
#include "platform/AnsiCodec.h"
#include "platform/FileSystem.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"

using platform::MsgIcon;
using platform::MsgResult;
using platform::PlatformError;

namespace library {

namespace {

using platform::kCrLf;
using Box = ExecuteWindow::Box;

// The check in hand, for the trap's message.
enum class Step { None, Input, OutputFolder, AppendFile };

bool FileTest(const QString& path) { return platform::fileSystem().fileExists(path); }

QString Quoted(const QString& caption) { return QStringLiteral("「") + caption + QStringLiteral("」"); }

// Used both for the ordinary failed check and by TrapText, so the user reads the same sentence
// either way.
QString InputNotFound(const PanelValues& panel) {
    return Quoted(panel.inputCaption) + InputPath(panel) + QStringLiteral("が見つかりません。");
}

bool InputFound(ExecuteWindow& window, const PanelValues& panel, Step& step) {
    // Set before the file test, so an error raised by the test itself is reported as an input
    // problem.
    step = Step::Input;
    if (!FileTest(InputPath(panel))) {
        gMsg = InputNotFound(panel);
        platform::showMessage(gMsg, MsgIcon::Warning, Quoted(panel.inputCaption) + QStringLiteral("エラー"));
        window.focusBox(Box::Input);
        return false;
    }
    step = Step::None;
    return true;
}

// An append file takes the output folder's place: the user agrees to that,
// and the folder is then neither tested nor made.
bool OutputFolderReady(ExecuteWindow& window, const PanelValues& panel, bool append, Step& step) {
    // No output folder is a valid choice: nothing is asked, and BuildCommand then writes no /f=
    // switch.
    if (panel.outputFolder.isEmpty()) return true;
    const QString caption = Quoted(panel.outputCaption);
    if (append) {
        gMsg = QStringLiteral("追加ファイルが指定されているため、") + kCrLf + caption +
               QStringLiteral("は無視されます。") + kCrLf + kCrLf + QStringLiteral("処理を続けますか？");
        // Answering No ends the command without moving the focus, as no box holds a wrong value.
        return platform::askYesNo(gMsg, caption + QStringLiteral("無視")) == MsgResult::Yes;
    }
    step = Step::OutputFolder;
    const QString& out = panel.outputFolder;
    if (!FolderTest(out)) {
        gMsg = caption + out + QStringLiteral("が見つかりません。") + kCrLf + kCrLf +
               QStringLiteral("新しく作成しますか？");
        // The order matters: MakeFolderPath runs only after a Yes. If it fails it has already
        // shown its own message, so only the focus is set here.
        if (platform::askYesNo(gMsg, caption + QStringLiteral("確認")) != MsgResult::Yes || !MakeFolderPath(out)) {
            window.focusBox(Box::OutputFolder);
            return false;
        }
    }
    step = Step::None;
    return true;
}

// Call this only when an append file is in use; an empty appendText is not handled here.
bool AppendFileReady(ExecuteWindow& window, const PanelValues& panel, Step& step) {
    step = Step::AppendFile;
    const QString& appendText = panel.appendText;
    if (!FileTest(appendText)) {
        gMsg = QStringLiteral("指定された追加ファイル ") + appendText + QStringLiteral("が見つかりません。") + kCrLf +
               kCrLf + QStringLiteral("新しく作成しますか？");
        if (platform::askYesNo(gMsg, QStringLiteral("追加ファイル確認")) != MsgResult::Yes) {
            window.focusBox(Box::AppendFile);
            return false;
        }
        // The file itself is made by the library; only its folder is made here.
        const QString folder = GetFolderPart(appendText);
        if (!FolderTest(folder) && !MakeFolderPath(folder)) {
            window.focusBox(Box::AppendFile);
            return false;
        }
    }
    step = Step::None;
    return true;
}

// Step::None means the error came outside the three checks, for instance while the command line
// was being built, and gets the general text.
QString TrapText(const PanelValues& panel, Step step) {
    switch (step) {
    case Step::Input: return InputNotFound(panel);
    case Step::OutputFolder:
        return Quoted(panel.outputCaption) + panel.outputFolder + QStringLiteral("が見つかりません。");
    case Step::AppendFile: return QStringLiteral("追加出力ファイル ") + panel.appendText + QStringLiteral("が見つかりません。");
    case Step::None: break;
    }
    return QStringLiteral("予測していないトラップ可能なエラーが発生しました。");
}

}  // namespace

// Leaves the focus to the caller, because it knows the caption but not the box.
bool InputGiven(const QString& text, const QString& caption) {
    if (!text.isEmpty()) return true;
    gMsg = Quoted(caption) + QStringLiteral("が指定されていません。");
    platform::showMessage(gMsg, MsgIcon::Warning, Quoted(caption) + QStringLiteral("エラー"));
    return false;
}

void ExecuteCommand(ExecuteWindow& window, const PanelValues& panel, const SwitchTables& tables) {
    Step step = Step::None;
    try {
        if (!InputGiven(panel.inputText, panel.inputCaption)) {
            window.focusBox(Box::Input);
            return;
        }
        if (!InputFound(window, panel, step)) return;
        // The same condition under which BuildCommand writes /YA. Keep the two alike, or a file
        // could be checked and not used, or used unchecked.
        const bool append = panel.create && panel.appendFile && !panel.appendText.isEmpty();
        if (!OutputFolderReady(window, panel, append, step)) return;
        if (append && !AppendFileReady(window, panel, step)) return;

        // All checks have cleared step by now, so an error from here on is not blamed on one of
        // the boxes.
        const Command c = BuildCommand(panel, tables, platform::AnsiCodePage::system());
        // The progress window names the input as the box shows it (the clipboard's label too).
        const RunShown shown{panel.create ? CallJob::Create : CallJob::Restore, panel.inputText};
        // RunIshCommand catches PlatformError from the library call and reports it itself; its
        // result is not needed here.
        RunIshCommand(window, c.line, c.folder, shown);
    } catch (const PlatformError& e) {
        gMsg = TrapText(panel, step) + kCrLf + kCrLf + platform::trappedErrorLine(e);
        platform::showMessage(gMsg, MsgIcon::Error, QStringLiteral("実行時エラー"));
    }
}

}  // namespace library
