/*
 * Keeps the archive list of the restore input in step with the input box and turns it into
 * selection names or dialog text. InputLeft checks the input and stores its list in mFileList,
 * which NamesToList later splits into names, so the list has to be fetched before the names are
 * asked for. ShowIshView fetches a list of its own and leaves mFileList alone. Platform errors in
 * InputLeft and ShowIshView end in a message box.
 */
#include "restore/SelectionList.h"

#include "library/IshLibrary.h"
#include "library/IshRun.h"
#include "platform/FileSystem.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"
#include "restore/ArchiveList.h"
#include "restore/RestorePanel.h"

using platform::MsgIcon;

namespace restore {

namespace {
using platform::kCrLf;

void ReportRunTimeError(const platform::PlatformError& e) {
    gMsg = QStringLiteral("実行時にエラーが発生しました。") + kCrLf + kCrLf + platform::trappedErrorLine(e);
    platform::showMessage(gMsg, MsgIcon::Error, QStringLiteral("実行時エラー"));
}
}  // namespace

void SelectionList::InputLeft(RestorePanel& panel) {
    const bool restore = panel.restoreMode();
    if (restore && panel.clipboardChecked()) return;
    try {
        const QString input = panel.inputText();
        // An empty input passes this check and is remembered as the mode's input further down,
        // without a list call.
        if (!input.isEmpty() && !platform::fileSystem().fileExists(input)) {
            gMsg = QStringLiteral("指定された「") + panel.inputCaption() + QStringLiteral("」") + kCrLf +
                   input + QStringLiteral(" は存在しません");
            platform::showMessage(gMsg, MsgIcon::Warning, QStringLiteral("ファイルエラー"));
            panel.focusInput();
            return;
        }
        if (!restore) {
            panel.setModeInput(0, input);
            return;
        }
        if (!input.isEmpty()) {
            QString list;
            const short r = lists.Fetch(input, list, false);
            // Tested ahead of the general failure below, which would empty the box and say that
            // there is no ISH data.
            if (r == library::kIshCancelled) {
                // Not listed: a list of another input must not stand for this one.
                if (input != panel.modeInput(1)) {
                    mFileList.clear();
                    panel.closeDecodeFilePanel();
                }
                panel.setModeInput(1, input);
                library::ReportCancelled(library::CallJob::List);
                return;
            }
            if (r != 0) {
                gMsg = QStringLiteral("指定されたファイルに、ISHデータが含まれていません。");
                platform::showMessage(gMsg, MsgIcon::Information, QStringLiteral("ISH Not Found"));
                panel.setInputText(QString());
                panel.focusInput();
                return;
            }
            mFileList = list;
            // Compared before setModeInput overwrites the remembered input; leaving the box with
            // the same input keeps the panel open.
            if (input != panel.modeInput(1)) panel.closeDecodeFilePanel();
        }
        panel.setModeInput(1, input);
    } catch (const platform::PlatformError& e) {
        ReportRunTimeError(e);
    }
}

std::optional<QStringList> SelectionList::NamesToList(const QString& input) {
    // Nothing means "keep the filled list", while an empty QStringList means "fill it with no
    // names". Asking twice for a.ish gives names, then nothing, until RunSucceeded clears
    // mListedFile.
    if (input == mListedFile) return std::nullopt;
    mListedFile = input;
    return GetArchiveFileNames(mFileList);
}

void SelectionList::ShowIshView(const RestorePanel& panel, const std::function<void(const QString&)>& show) {
    try {
        const QString input = panel.inputText();
        const QString file = input == panel.clipboardLabel() ? panel.tempFile() : input;
        QString list;
        // The temporary file has one path for whatever text the clipboard gave, so its list is
        // fetched directly and not through the cache.
        const short r = input == panel.clipboardLabel() ? library::GetIshFileList(file, list)
                                                        : lists.Fetch(file, list, false);
        if (r == library::kIshCancelled) {
            library::ReportCancelled(library::CallJob::List);
        } else if (r == static_cast<short>(0x8019)) {
            // 0x8019 is 32793, too large for a short; the cast makes it -32743, which r can equal.
            // Uncast, the comparison would never hold.
            gMsg = QStringLiteral("「") + panel.inputCaption() + QStringLiteral("」に、ISHデータが含まれていません。");
            platform::showMessage(gMsg, MsgIcon::Information, QStringLiteral("ISH Not Found"));
        } else if (r == 0) {
            show(BuildIshViewText(list));
        } else {
            gMsg = QStringLiteral("ISHファイルリストの取得に失敗しました。");
            platform::showMessage(gMsg, MsgIcon::Warning, QStringLiteral("FileList Abnormal Terminated"));
        }
    } catch (const platform::PlatformError& e) {
        ReportRunTimeError(e);
    }
}

}  // namespace restore
