// The clipboard restore and the selection list without a window: a panel of
// the test's own stands where the main window stands, and it raises the
// option's Click again when it is unchecked, as the real check box does.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "library/testing/ScriptedIshLibrary.h"
#include "platform/testing/ScriptedClipboard.h"
#include "platform/testing/ScriptedMessageBoxes.h"
#include "restore/ClipboardRestore.h"
#include "restore/RestorePanel.h"
#include "restore/SelectionList.h"

namespace {

// Answers the restore's questions from plain fields and logs the visible effects in order, so a
// test can compare a whole sequence at once. setInputText and setModeInput change state without a
// log entry.
class RecordingPanel : public restore::RestorePanel {
public:
    explicit RecordingPanel(restore::ClipboardRestore& clipboard) : clipboard_(clipboard) {}

    bool restoreMode() const override { return true; }
    bool clipboardChecked() const override { return checked; }
    QString inputText() const override { return input; }
    QString inputCaption() const override { return QStringLiteral("ISH形式を含むファイル"); }
    QString clipboardLabel() const override { return QStringLiteral("[ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容]"); }
    QString tempFile() const override { return temp; }
    QString modeInput(int mode) const override { return modeInputs[mode]; }
    void setModeInput(int mode, const QString& text) override { modeInputs[mode] = text; }
    void showInput(const QString& text, bool clipboard) override {
        input = text;
        // The prefix records the flag: "locked:" when the clipboard stands in the box, "own:" when
        // the box shows the user's input.
        log << (clipboard ? QStringLiteral("locked:") : QStringLiteral("own:")) + text;
    }
    void setInputText(const QString& text) override { input = text; }
    void focusInput() override { log << QStringLiteral("focus"); }
    void setBrowseFileEnabled(bool enabled) override { log << (enabled ? QStringLiteral("browse on") : QStringLiteral("browse off")); }
    void uncheckClipboard() override {
        // Cleared before Apply runs again, because Apply asks clipboardChecked() to learn which
        // way to go. This call is nested in the Apply that unchecked the box, so its entries
        // follow "unchecked" in the log.
        checked = false;
        log << QStringLiteral("unchecked");
        clipboard_.Apply(*this);  // the box's Click
    }
    void closeDecodeFilePanel() override { log << QStringLiteral("panel closed"); }

    bool checked = false;
    QString input;
    QString temp;
    // Indexed by mode without a range check, so 0 and 1 are the valid modes. The tests keep the
    // restore input in slot 1.
    QString modeInputs[2];
    QStringList log;

private:
    restore::ClipboardRestore& clipboard_;
};

class RestoreClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        panel.temp = dir.filePath(QStringLiteral("~Tsumugi.tmp"));
        panel.modeInputs[1] = QStringLiteral("/mail/news.txt");
        ish.listText = QStringLiteral("list of the clipboard\n");
    }
    void check(bool on) {
        panel.checked = on;
        // Emptied before the click, so that each log holds the effects of one click, nested ones
        // included.
        panel.log.clear();
        clipboard.Apply(panel);
    }

    QTemporaryDir dir;
    library::testing::ScriptedIshLibrary ish;
    platform::testing::ScriptedClipboard clip;
    platform::testing::ScriptedMessageBoxes boxes;
    // The order matters: clipboard is built on selection and panel on clipboard, so each must be
    // declared after the one it refers to.
    restore::SelectionList selection;
    restore::ClipboardRestore clipboard{selection};
    RecordingPanel panel{clipboard};
};

TEST_F(RestoreClassesTest, ClipboardTextStandsForTheInputAndGivesItBackWithItsList) {
    // This list belongs to the file in the input box. It must be set aside while the clipboard's
    // list is in use and come back unchanged.
    selection.mFileList = QStringLiteral("list of news.txt\n");
    clip.put(QStringLiteral("<<< a.txt >>>"));
    check(true);
    EXPECT_EQ(panel.log, (QStringList{"locked:[ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容]", "browse off", "panel closed"}));
    EXPECT_EQ(clipboard.mClipboardText, QStringLiteral("<<< a.txt >>>"));
    QFile temp(panel.temp);
    ASSERT_TRUE(temp.open(QIODevice::ReadOnly));
    // The text is plain ASCII, so the expected bytes do not depend on the locale's character set.
    EXPECT_EQ(temp.readAll(), QByteArray("<<< a.txt >>>"));
    EXPECT_EQ(ish.listedPaths, QStringList{panel.temp});
    EXPECT_TRUE(selection.mFileList.startsWith(QStringLiteral("list of the clipboard\n")));
    EXPECT_EQ(clipboard.mSavedFileList, QStringLiteral("list of news.txt\n"));

    check(false);
    EXPECT_EQ(panel.log, (QStringList{"own:/mail/news.txt", "browse on", "panel closed"}));
    EXPECT_EQ(selection.mFileList, QStringLiteral("list of news.txt\n"));
    EXPECT_TRUE(clipboard.mSavedFileList.isEmpty());
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(RestoreClassesTest, NothingToAdoptWarnsThenUnchecksWhichGivesTheInputBack) {
    clip.putNonText();
    check(true);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().title, QStringLiteral("クリップボードの確認"));
    // No "locked:" entry comes first: the input box was not taken over before the warning, and the
    // nested click did the giving back.
    EXPECT_EQ(panel.log, (QStringList{"unchecked", "own:/mail/news.txt", "browse on", "panel closed"}));
    EXPECT_TRUE(ish.listedPaths.isEmpty());
    EXPECT_FALSE(QFile::exists(panel.temp));
}

TEST_F(RestoreClassesTest, TextWithoutIshDataGivesTheInputBackBeforeItsBoxAndForgetsTheText) {
    clip.put(QStringLiteral("a note"));
    // As a short, 0x8019 is negative: 32793 - 65536 = -32743.
    ish.listResult = static_cast<short>(0x8019);
    QStringList logAtBox;
    // Copies the log at the moment the box opens. The final log alone could not show whether the
    // input came back before or after the message.
    boxes.onShow = [&](const platform::MessageRequest&) { logAtBox = panel.log; };
    check(true);
    EXPECT_EQ(logAtBox, (QStringList{"locked:[ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容]", "browse off", "own:/mail/news.txt"}));
    EXPECT_EQ(boxes.texts(), QStringList{"クリップボードに、ISHデータが含まれていません。"});
    // mid(3) skips the three entries already compared. The input is given back a second time here,
    // by the nested click.
    EXPECT_EQ(panel.log.mid(3), (QStringList{"unchecked", "own:/mail/news.txt", "browse on", "panel closed"}));
    EXPECT_TRUE(clipboard.mClipboardText.isEmpty());
    EXPECT_FALSE(QFile::exists(panel.temp));
}

TEST_F(RestoreClassesTest, SelectionListIsFilledOncePerInputAndAgainAfterARun) {
    selection.mFileList = QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\na.txt\ndetail\nb.txt\ndetail\n-----\n");
    EXPECT_EQ(selection.NamesToList(QStringLiteral("/mail/news.txt")), (QStringList{"a.txt", "b.txt"}));
    // nullopt means "the same input, leave the list as it is". It differs from the empty list
    // expected below, which means "show no names".
    EXPECT_EQ(selection.NamesToList(QStringLiteral("/mail/news.txt")), std::nullopt);
    selection.RunSucceeded();
    EXPECT_EQ(selection.NamesToList(QStringLiteral("/mail/news.txt")), (QStringList{"a.txt", "b.txt"}));
    selection.InputEmptied();
    EXPECT_EQ(selection.NamesToList(QString()), QStringList{});
}

}  // namespace
