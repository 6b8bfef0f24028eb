// frmMain's restore-side members: clipboard restore, archive list and selection, batch.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "platform/Globals.h"
#include "app/frmMain.h"
#include "library/IshRun.h"
#include "paths/basTsumugi.h"
#include "platform/AnsiCodec.h"
#include "platform/Clipboard.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"
#include "platform/TextFile.h"
#include "restore/ArchiveList.h"
#include "restore/PassedFiles.h"
#include "restore/frmIshView.h"

using platform::MsgIcon;
using platform::MsgResult;

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// Starts from the box's own palette so that only the base colour changes.
void setInputBoxLook(QLineEdit* box, bool clipboard) {
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, clipboard ? QColor(192, 192, 192) : QColor(255, 255, 255));
    box->setPalette(pal);
    box->setAutoFillBackground(true);
}
}  // namespace

// ---- clipboard restore ----------------------------------------------------

void frmMain::ApplyClipboardRestore() {
    // Moves the input box between the file input and the clipboard's text. Switching on settles
    // which text is adopted, writes it to mTempFile and lists that file; switching off brings back
    // the file input and the list set aside for it. mClipboardText outlives a switch-off, so a
    // later switch-on can compare the clipboard with it.
    try {
        if (!chkClipboard->isChecked()) {
            txtInputFile->setReadOnly(false);
            setInputBoxLook(txtInputFile, false);
            txtInputFile->setText(mModeInput[1]);
            cmdBrowseFile->setEnabled(true);
            // An empty saved list means that none was set aside, and mFileList then stays as it
            // is.
            if (!mSavedFileList.isEmpty()) mFileList = mSavedFileList;
            // The input's own list is back; nothing is set aside any longer.
            mSavedFileList.clear();
        } else {
            // Remembered so that the steps below can tell whether a different text was adopted.
            const QString adoptedBefore = mClipboardText;
            platform::Clipboard& cb = platform::clipboard();
            if (cb.hasText()) {
                mClipboardCurrent = cb.text();
                // The same text needs no question, a first text is adopted silently, and a changed
                // one is adopted only on Yes. After No the run goes on with the earlier text,
                // although the clipboard holds another.
                if (mClipboardCurrent == mClipboardText) {
                    // the earlier text stays adopted
                } else if (mClipboardText.isEmpty()) {
                    mClipboardText = mClipboardCurrent;
                } else {
                    gMsg = QStringLiteral("クリップボードの内容が、更新されています。") + kCrLf +
                           QStringLiteral("新しい方の内容を採用しますか？");
                    if (platform::askYesNo(gMsg, QStringLiteral("クリップボード内容確認")) ==
                        MsgResult::Yes)
                        mClipboardText = mClipboardCurrent;
                }
            } else {
                // Serves both cases below: alone as a warning when no earlier text is held, or as
                // the opening of the question when one is.
                gMsg = QStringLiteral("クリップボード上にテキスト形式のオブジェクトはありません。");
                if (mClipboardText.isEmpty()) {
                    platform::showMessage(gMsg, MsgIcon::Warning, QStringLiteral("クリップボードの確認"));
                    chkClipboard->setChecked(false);
                    return;
                }
                gMsg += kCrLf + QStringLiteral(
                                    "前回の内容を保持していますが、それをクリップボードにコピーして採用しますか？");
                if (platform::askYesNo(gMsg, QStringLiteral("クリップボード内容確認")) == MsgResult::Yes) {
                    // The held text goes back to the clipboard and the run continues as if it had
                    // been found there.
                    cb.setText(mClipboardText);
                } else {
                    gMsg = QStringLiteral("前回保存している内容を破棄しますか？");
                    // Only Yes drops the held text; after No it is offered again when the option
                    // is next switched on without text on the clipboard.
                    if (platform::askYesNo(gMsg, QStringLiteral("前回の内容確認")) == MsgResult::Yes)
                        mClipboardText.clear();
                    chkClipboard->setChecked(false);
                    return;
                }
            }

            // The label stands for every adopted text alike: a selection list
            // filled for another text must be filled afresh at the next opening.
            if (mClipboardText != adoptedBefore && mListedFile == mClipboardLabel) mListedFile.clear();

            setInputBoxLook(txtInputFile, true);
            // The label is also a marker: cmdIshView_Click compares the box with it to decide
            // whether to list mTempFile.
            txtInputFile->setText(mClipboardLabel);
            txtInputFile->setReadOnly(true);
            cmdBrowseFile->setEnabled(false);

            // The list call takes a path, so the adopted text has to be on disk before it. The
            // text is written in the system's ANSI code page.
            platform::writeTextFile(mTempFile, mClipboardText, platform::AnsiCodePage::system());
            // A local takes the result, so a failed call leaves mFileList with the list it had.
            QString list;
            if (GetIshFileList(mTempFile, list) != 0) {
                txtInputFile->setReadOnly(false);
                setInputBoxLook(txtInputFile, false);
                txtInputFile->setText(mModeInput[1]);
                gMsg = QStringLiteral("クリップボードに、ISHデータが含まれていません。");
                platform::showMessage(gMsg, MsgIcon::Information, QStringLiteral("ISH Not Found"));
                chkClipboard->setChecked(false);
                // Forgotten so that the next switch-on does not treat a text without ISH data as
                // already adopted.
                mClipboardText.clear();
                platform::fileSystem().deleteFile(mTempFile);
                return;
            }
            // Set aside the input's list only once: when the option is switched
            // on again while on (back from create mode), mFileList already
            // holds the clipboard's list and must not replace it.
            if (mSavedFileList.isEmpty() && !mFileList.isEmpty()) mSavedFileList = mFileList;
            mFileList = list;
        }
        // The panel's names belong to the input just replaced, whichever way the option was
        // switched, so it is closed.
        if (chkDecodeFile->isChecked()) {
            chkDecodeFile->setChecked(false);
            UpdateDecodeFilePanel();
        }
    } catch (const platform::PlatformError& e) {
        gMsg = QStringLiteral("クリップボードから復元オプションによる処理でエラーが発生しました。") + kCrLf +
               kCrLf + platform::trappedErrorLine(e);
        platform::showMessage(gMsg, MsgIcon::Error, QStringLiteral("クリップボード処理エラー"));
    }
}

// ---- archive list and selection -------------------------------------------

void frmMain::txtInputFile_LostFocus() {
    // Leaving the box commits the input: mModeInput is written only once the checks have passed,
    // so after a refusal it still holds the last accepted input. Create mode needs only an
    // existing file or an empty box; restore mode also needs a list.
    const bool restore = optSyori[1]->isChecked();
    // The box then holds the clipboard's label, which is not a path and would fail the existence
    // check.
    if (restore && chkClipboard->isChecked()) return;
    try {
        const QString input = txtInputFile->text();
        if (!input.isEmpty() && !platform::fileSystem().fileExists(input)) {
            gMsg = QStringLiteral("指定された「") + lblInputFile->text() + QStringLiteral("」") + kCrLf +
                   input + QStringLiteral(" は存在しません");
            platform::showMessage(gMsg, MsgIcon::Warning, QStringLiteral("ファイルエラー"));
            txtInputFile->setFocus();
            return;
        }
        if (!restore) {
            mModeInput[0] = input;
            return;
        }
        if (!input.isEmpty()) {
            QString list;
            // Any non-zero result counts as no ISH data here, whereas cmdIshView_Click tells
            // 0x8019 from other failures.
            if (GetIshFileList(input, list) != 0) {
                gMsg = QStringLiteral("指定されたファイルに、ISHデータが含まれていません。");
                platform::showMessage(gMsg, MsgIcon::Information, QStringLiteral("ISH Not Found"));
                txtInputFile->setText(QString());
                txtInputFile->setFocus();
                return;
            }
            mFileList = list;
            // Must come before mModeInput[1] is overwritten below. Re-entering the same input
            // keeps the panel and its picks.
            if (input != mModeInput[1] && chkDecodeFile->isChecked()) {
                chkDecodeFile->setChecked(false);
                UpdateDecodeFilePanel();
            }
        }
        // An emptied box gets here too and is remembered as empty.
        mModeInput[1] = input;
    } catch (const platform::PlatformError& e) {
        gMsg = QStringLiteral("実行時にエラーが発生しました。") + kCrLf + kCrLf + platform::trappedErrorLine(e);
        platform::showMessage(gMsg, MsgIcon::Error, QStringLiteral("実行時エラー"));
    }
}

void frmMain::UpdateDecodeFilePanel() {
    // Settles the window's target size and the panel's visibility, and fills the selection list
    // when it is due. In create mode the panel is hidden and the targets keep their values, even
    // if chkDecodeFile is checked.
    const bool restore = optSyori[1]->isChecked();
    bool show = false;
    if (!chkDecodeFile->isChecked()) {
        if (restore) {
            mTargetWidth = mBaseWidth;
            // The open panel takes 700 more than the closed one: with a base height of 5000,
            // closed gives 4600 and open gives 5300.
            mTargetHeight = mBaseHeight - 400;
        }
    } else if (restore) {
        show = true;
        mTargetWidth = mBaseWidth;
        mTargetHeight = mBaseHeight + 300;
        // Reopening for the same input keeps the names and the typed pattern. Clearing mListedFile
        // forces a refill, as ApplyClipboardRestore does when another clipboard text is adopted
        // under the same label.
        if (txtInputFile->text() != mListedFile) {
            mListedFile = txtInputFile->text();
            txtDecodeFile->clear();
            lstDecodeFile->clear();
            lstDecodeFile->addItems(GetArchiveFileNames(mFileList));
        }
    }
    fraDecodeFile->setVisible(show);
    lblDecodeFile->setVisible(show);
    txtDecodeFile->setVisible(show);
    lstDecodeFile->setVisible(show);
    // Called last, after the target size and the visibility are set.
    Form_Resize();
}

void frmMain::lstDecodeFile_Click() {
    // The pattern is rebuilt from the whole selection at each click, in list order and not in
    // click order, and replaces anything typed by hand. Picking c.txt and then a.txt gives
    // a.txt;c.txt; no pick gives an empty pattern.
    QStringList picked;
    for (int i = 0; i < lstDecodeFile->count(); ++i)
        if (lstDecodeFile->item(i)->isSelected()) picked << lstDecodeFile->item(i)->text();
    txtDecodeFile->setText(JoinDecodeFilePattern(picked));
}

void frmMain::cmdIshView_Click() {
    if (txtInputFile->text().isEmpty()) {
        gMsg = QStringLiteral("「") + lblInputFile->text() + QStringLiteral("」が指定されていません。");
        platform::showMessage(gMsg, MsgIcon::Warning,
                              QStringLiteral("「") + lblInputFile->text() + QStringLiteral("」エラー"));
        txtInputFile->setFocus();
        return;
    }
    try {
        const QString file =
            txtInputFile->text() == mClipboardLabel ? mTempFile : txtInputFile->text();
        QString list;
        const short r = GetIshFileList(file, list);
        // The cast gives the constant the sign it has in a short; as a plain int it would be
        // 32793, which r cannot reach.
        if (r == static_cast<short>(0x8019)) {
            gMsg = QStringLiteral("「") + lblInputFile->text() +
                   QStringLiteral("」に、ISHデータが含まれていません。");
            platform::showMessage(gMsg, MsgIcon::Information, QStringLiteral("ISH Not Found"));
        } else if (r == 0) {
            // Set before the dialog is constructed, because its load step reads the mode to decide
            // whether the copy button shows.
            gViewMode = QStringLiteral("IshView");
            frmIshView view(chkClipboard, txtDecodeFile, this);
            view.setDetailText(BuildIshViewText(list));
            view.exec();
        } else {
            gMsg = QStringLiteral("ISHファイルリストの取得に失敗しました。");
            platform::showMessage(gMsg, MsgIcon::Warning, QStringLiteral("FileList Abnormal Terminated"));
        }
    } catch (const platform::PlatformError& e) {
        gMsg = QStringLiteral("実行時にエラーが発生しました。") + kCrLf + kCrLf + platform::trappedErrorLine(e);
        platform::showMessage(gMsg, MsgIcon::Error, QStringLiteral("実行時エラー"));
    }
}

void frmMain::EditDecodeFile() {
    // The mode comes first, then the load in the constructor, then the reshaping, then the modal
    // run. The result of exec is not needed, since OK writes the pattern into txtDecodeFile
    // itself.
    gViewMode = QStringLiteral("DecodeFile");
    frmIshView editor(chkClipboard, txtDecodeFile, this);
    editor.prepareEditMode();
    editor.exec();
}

void frmMain::txtDecodeFile_KeyDown(int keyCode, Qt::KeyboardModifiers shift) {
    if (keyCode != Qt::Key_F2) return;
    // The mask drops modifiers such as the keypad flag. F2 alone opens the editor, and so does F2
    // with Shift, even together with Ctrl; Ctrl+F2 and Alt+F2 do not.
    const Qt::KeyboardModifiers state = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (state == Qt::NoModifier || (state & Qt::ShiftModifier)) EditDecodeFile();
}

void frmMain::txtDecodeFile_DblClick() { EditDecodeFile(); }

// ---- passed-file batch ----------------------------------------------------

void frmMain::ProcessPassedFiles(int count, const QString& text) {
    QStringList paths = SplitPassedFiles(text);
    // The count can shorten the list but not lengthen it: 2 with three paths keeps the first two,
    // and a negative count keeps none.
    if (count < paths.size()) paths = paths.mid(0, std::max(count, 0));
    if (paths.isEmpty()) return;

    PassedFilePlan plan;
    try {
        plan = PlanPassedFiles(
            paths,
            [this](const QString& path) {
                QString list;
                // Only whether the call succeeds matters to the plan; the list itself is dropped.
                return GetIshFileList(path, list) == 0;
            },
            [](const QString& p) { return GetShortPath(p); });
    } catch (const platform::PlatformError& e) {
        library::ReportAccessFailure(e);
        // A platform error while planning ends the batch before the user is asked or a command is
        // run.
        return;
    }

    gMsg = library::LibraryHead() + QStringLiteral("引き渡されたファイルに以下の処理を行います。") + kCrLf +
           PassedFilePlanLines(plan);
    platform::MessageRequest question;
    question.text = gMsg;
    question.title = gAppName + QStringLiteral(" ドラッグファイルの処理");
    question.icon = MsgIcon::Question;
    question.buttons = platform::MsgButtons::YesNo;
    question.defaultButton = MsgResult::Yes;
    question.systemModal = true;
    // The user sees the whole plan first; any answer but Yes leaves without running a command.
    if (platform::messageBoxes().show(question) != MsgResult::Yes) return;

    if (!CheckIshLibrary()) return;

    // Taken once before the loop, so the whole batch runs with the same settings.
    const PassedFileSwitches switches{mSameFileSwitch[2], mOsSwitch[0], mCodeSwitch[1]};
    for (int j = 0; j < plan.files.size(); ++j) {
        const QString line = PassedFileCommandLine(
            plan, j, [this](const QString& p) { return GetCommandPath(p); }, switches);
        // The first failure ends the batch: files already processed stay processed, later ones are
        // not started, and the closing message is not shown.
        if (!RunIshCommand(line, QString())) return;
    }

    gMsg = library::LibraryHead() + QStringLiteral("処理が正常に終了しました。") + kCrLf +
           QStringLiteral("下記のフォルダを確認してください。") + kCrLf + kCrLf + plan.folder;
    platform::showMessage(gMsg, MsgIcon::Information, gAppName + QStringLiteral(" 正常終了"));
}

void frmMain::Form_OLEDragDrop(const QStringList& files) {
    // A drop without file names (text, say) has nothing for the batch.
    if (files.isEmpty()) return;
    QString text;
    // A NUL follows each path, the last one included, so paths with blanks stay whole: two files
    // arrive as a, NUL, b, NUL with a count of 2.
    for (const QString& f : files) text += f + QChar(u'\0');
    ProcessPassedFiles(static_cast<int>(files.size()), text);
}
