#include "restore/ClipboardRestore.h"

#include "library/IshLibrary.h"
#include "library/IshRun.h"
#include "platform/AnsiCodec.h"
#include "platform/Clipboard.h"
#include "platform/FileSystem.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"
#include "platform/TextFile.h"
#include "restore/RestorePanel.h"
#include "restore/SelectionList.h"

using platform::MsgIcon;
using platform::MsgResult;

namespace restore {

using platform::kCrLf;

bool ClipboardRestore::Adopt(RestorePanel& panel) {
    platform::Clipboard& cb = platform::clipboard();
    if (cb.hasText()) {
        mClipboardCurrent = cb.text();
        if (mClipboardCurrent == mClipboardText) {
            // the earlier text stays adopted
        } else if (mClipboardText.isEmpty()) {
            mClipboardText = mClipboardCurrent;
        } else {
            gMsg = QStringLiteral("クリップボードの内容が、更新されています。") + kCrLf +
                   QStringLiteral("新しい方の内容を採用しますか？");
            if (platform::askYesNo(gMsg, QStringLiteral("クリップボード内容確認")) == MsgResult::Yes)
                mClipboardText = mClipboardCurrent;
        }
        return true;
    }
    gMsg = QStringLiteral("クリップボード上にテキスト形式のオブジェクトはありません。");
    if (mClipboardText.isEmpty()) {
        platform::showMessage(gMsg, MsgIcon::Warning, QStringLiteral("クリップボードの確認"));
        panel.uncheckClipboard();
        return false;
    }
    gMsg += kCrLf + QStringLiteral("前回の内容を保持していますが、それをクリップボードにコピーして採用しますか？");
    if (platform::askYesNo(gMsg, QStringLiteral("クリップボード内容確認")) == MsgResult::Yes) {
        cb.setText(mClipboardText);
        return true;
    }
    gMsg = QStringLiteral("前回保存している内容を破棄しますか？");
    if (platform::askYesNo(gMsg, QStringLiteral("前回の内容確認")) == MsgResult::Yes) mClipboardText.clear();
    panel.uncheckClipboard();
    return false;
}

void ClipboardRestore::Apply(RestorePanel& panel) {
    try {
        if (!panel.clipboardChecked()) {
            panel.showInput(panel.modeInput(1), false);
            panel.setBrowseFileEnabled(true);
            if (!mSavedFileList.isEmpty()) selection_.mFileList = mSavedFileList;
            // The input's own list is back; nothing is set aside any longer.
            mSavedFileList.clear();
        } else {
            const QString adoptedBefore = mClipboardText;
            if (!Adopt(panel)) return;

            // The label stands for every adopted text alike: a selection list
            // filled for another text must be filled afresh at the next opening.
            const QString label = panel.clipboardLabel();
            if (mClipboardText != adoptedBefore && selection_.mListedFile == label) selection_.mListedFile.clear();

            panel.showInput(label, true);
            panel.setBrowseFileEnabled(false);

            const QString temp = panel.tempFile();
            platform::writeTextFile(temp, mClipboardText, platform::AnsiCodePage::system());
            QString list;
            const short r = library::GetIshFileList(temp, list);
            if (r == library::kIshCancelled) {
                // Not known to hold no ISH data: the adopted text stays for the next check.
                panel.showInput(panel.modeInput(1), false);
                library::ReportCancelled(library::CallJob::List);
                panel.uncheckClipboard();
                return;
            }
            if (r != 0) {
                panel.showInput(panel.modeInput(1), false);
                gMsg = QStringLiteral("クリップボードに、ISHデータが含まれていません。");
                platform::showMessage(gMsg, MsgIcon::Information, QStringLiteral("ISH Not Found"));
                panel.uncheckClipboard();
                mClipboardText.clear();
                platform::fileSystem().deleteFile(temp);
                return;
            }
            // Set aside the input's list only once: when the option is switched
            // on again while on (back from create mode), the list already is
            // the clipboard's and must not replace it.
            if (mSavedFileList.isEmpty() && !selection_.mFileList.isEmpty()) mSavedFileList = selection_.mFileList;
            selection_.mFileList = list;
        }
        panel.closeDecodeFilePanel();
    } catch (const platform::PlatformError& e) {
        gMsg = QStringLiteral("クリップボードから復元オプションによる処理でエラーが発生しました。") + kCrLf +
               kCrLf + platform::trappedErrorLine(e);
        platform::showMessage(gMsg, MsgIcon::Error, QStringLiteral("クリップボード処理エラー"));
    }
}

}  // namespace restore
