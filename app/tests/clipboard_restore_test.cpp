// The clipboard restore's state table on the real window: each way into and
// out of the option, with its questions in order and the temporary file.
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <functional>
#include <vector>

#include <sys/stat.h>

#include "library/testing/ScriptedIshLibrary.h"
#include "platform/AnsiCodec.h"
#include "app/tests/MainFormFixture.h"

using platform::MsgIcon;
using platform::MsgResult;

namespace {

// These texts are compared whole with what the scripted boxes recorded, so wording, punctuation
// and the \r\n breaks must match the program's messages exactly.
const QString kChanged = QStringLiteral("クリップボードの内容が、更新されています。\r\n新しい方の内容を採用しますか？");
const QString kNoText = QStringLiteral("クリップボード上にテキスト形式のオブジェクトはありません。");
// Built on kNoText, so it must stay below it: constants of one source file are initialised in the
// order written. As one text begins with the other, only a whole comparison tells the plain
// warning from the offer to reuse.
const QString kReuse = kNoText + QStringLiteral(
                                     "\r\n前回の内容を保持していますが、それをクリップボードにコピーして採用しますか？");
const QString kDiscard = QStringLiteral("前回保存している内容を破棄しますか？");
const QString kNoIsh = QStringLiteral("クリップボードに、ISHデータが含まれていません。");

// Tells ISH text by what the temporary file holds when it is listed.
class ContentLibrary : public library::testing::ScriptedIshLibrary {
public:
    // Reads the file at the moment of the call, then scripts the answer from its bytes. The result
    // and the text have to be set before the base class is called, since that call does the
    // answering.
    short IshFileList(const QString& path, QString& buffer, qint32 length) override {
        QFile f(path);
        // A file that can't be opened counts as empty. It then holds no "<<<" and gets the failing
        // result, which is a negative short: 0x8019 is 32793, less 65536 makes -32743.
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        seen << bytes;
        listResult = bytes.contains("<<<") ? 0 : static_cast<short>(0x8019);
        // Eight heading lines, then the one name that follows "<<< ".
        listText = QStringLiteral("list of ") + QString::fromUtf8(bytes.left(12)) + QStringLiteral("\n");
        for (int i = 2; i <= 8; ++i) listText += QStringLiteral("head\n");
        // Skips the four bytes of "<<< " and takes five, which fits a.txt and b.txt exactly. A
        // longer name is cut: in.txt would be listed as in.tx, so a test that looks at list items
        // needs a five-letter name.
        listText += QString::fromUtf8(bytes.mid(4, 5)) + QStringLiteral("\ndetail\n-----\n");
        return ScriptedIshLibrary::IshFileList(path, buffer, length);
    }
    // One entry for each listing, in call order. Holding the bytes as they were then shows that
    // the file was written before it was listed, which a look at the file afterwards could not.
    QList<QByteArray> seen;
};

// The Japanese characters make the code page conversion show in the temporary file. They stand
// after the name, because the scripted list cuts the name and heading by bytes and the tests
// compare only the ASCII start.
const QString kIshA = QStringLiteral("<<< a.txt 日本語 >>>\r\nAAAA\r\n");
const QString kIshB = QStringLiteral("<<< b.txt >>>\r\nBBBB\r\n");

// Starts each test in restore mode with no boxes on record, so a test counts only the messages of
// its own steps.
class ClipboardRestoreTest : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        toRestore();
        boxes.clear();
    }
    // Checks the option on with this text, then off again: it is kept.
    void keep(const QString& text) {
        // Needs a window with no other text kept, or switching on would ask which text to use and
        // no answer is scripted here. A failed ASSERT leaves only this helper; the calling test
        // runs on.
        clip.put(text);
        form->chkClipboard->setChecked(true);
        ASSERT_TRUE(form->chkClipboard->isChecked());
        form->chkClipboard->setChecked(false);
        ASSERT_EQ(form->clipboardRestore.mClipboardText, text);
        boxes.clear();
    }
    bool tempExists() const { return QFile::exists(form->mTempFile); }
    QByteArray temp() const { return readFile(form->mTempFile); }
    // Expected bytes go through the system code page as well, so the comparison does not depend on
    // which page the machine has.
    static QByteArray ansi(const QString& t) { return platform::AnsiCodePage::system().fromUnicode(t); }

    // The whole look of the option when on: the label stands in the input box, which is locked and
    // grey, and browsing is off, while selecting and viewing are possible because there is a list.
    void expectOn() {
        EXPECT_TRUE(form->chkClipboard->isChecked());
        EXPECT_EQ(form->txtInputFile->text(), form->mClipboardLabel);
        EXPECT_TRUE(form->txtInputFile->isReadOnly());
        EXPECT_EQ(form->txtInputFile->palette().color(QPalette::Base), QColor(192, 192, 192));
        EXPECT_FALSE(form->cmdBrowseFile->isEnabled());
        EXPECT_TRUE(form->chkDecodeFile->isEnabled());
        EXPECT_TRUE(form->cmdIshView->isEnabled());
    }
    // The counterpart of expectOn. The argument is the text the input box had before the option
    // was switched on, which has to come back in place of the label.
    void expectOff(const QString& input) {
        EXPECT_FALSE(form->chkClipboard->isChecked());
        EXPECT_EQ(form->txtInputFile->text(), input);
        EXPECT_FALSE(form->txtInputFile->isReadOnly());
        EXPECT_EQ(form->txtInputFile->palette().color(QPalette::Base), QColor(255, 255, 255));
        EXPECT_TRUE(form->cmdBrowseFile->isEnabled());
    }

    // The object lives through the whole test, also across the TearDown and SetUp pairs that the
    // loops below call themselves.
    ContentLibrary lib;
};

TEST_F(ClipboardRestoreTest, SwitchingOnAdoptsTheClipboardText) {
    clip.put(kIshA);
    form->chkClipboard->setChecked(true);
    EXPECT_TRUE(boxes.shown().isEmpty());
    expectOn();
    EXPECT_EQ(form->clipboardRestore.mClipboardText, kIshA);
    EXPECT_EQ(temp(), ansi(kIshA));  // exactly the text, in the code page, no line end added
    ASSERT_EQ(lib.listedPaths, QStringList{form->mTempFile});
    EXPECT_EQ(lib.seen.value(0), ansi(kIshA));  // written before it was listed
    EXPECT_TRUE(form->selectionList.mFileList.startsWith(QStringLiteral("list of ")));

    // Off again: the input as it was, the temporary file stays for later.
    form->chkClipboard->setChecked(false);
    EXPECT_TRUE(boxes.shown().isEmpty());
    expectOff(QString());
    EXPECT_EQ(form->clipboardRestore.mClipboardText, kIshA);
    EXPECT_TRUE(tempExists());
}

// One case of the table: the state before the click, the answers given, and what has to hold
// afterwards. Rows are filled by position, so a new field must be added to each of them.
struct Row {
    const char* what;
    bool keepFirst;                  // a text kept from an earlier use (kIshA)
    std::optional<QString> onClipboard;  // nullopt: nothing in text form
    // Given in the order of the questions, and all have to be used: the test also fails when an
    // answer is left over.
    std::vector<MsgResult> answers;
    QStringList messages;            // the boxes, in order
    bool endsOn;
    QString kept;                    // mClipboardText afterwards
    std::optional<QString> tempHolds;  // nullopt: no temporary file
    // Only what the program itself writes after the click; text the test puts there beforehand is
    // not counted.
    QStringList clipboardWrites;
};

TEST_F(ClipboardRestoreTest, StateTable) {
    using R = MsgResult;
    // Kept text and temporary file don't always go together. Discarding after No then Yes empties
    // the kept text but leaves kIshA in the file, while adopting text without ISH data clears the
    // kept text and removes the file. Only putting the old text back writes to the clipboard;
    // keeping it over a changed one does not.
    const Row rows[] = {
        {"same text as kept", true, kIshA, {}, {}, true, kIshA, kIshA, {}},
        {"changed text, Yes adopts the new one", true, kIshB, {R::Yes}, {kChanged}, true, kIshB, kIshB, {}},
        {"changed text, No keeps the old one", true, kIshB, {R::No}, {kChanged}, true, kIshA, kIshA, {}},
        {"no text, nothing kept", false, std::nullopt, {}, {kNoText}, false, "", std::nullopt, {}},
        {"no text, kept, Yes puts it back", true, std::nullopt, {R::Yes}, {kReuse}, true, kIshA, kIshA, {kIshA}},
        {"no text, kept, No then Yes discards", true, std::nullopt, {R::No, R::Yes}, {kReuse, kDiscard},
         false, "", kIshA, {}},
        {"no text, kept, No then No keeps", true, std::nullopt, {R::No, R::No}, {kReuse, kDiscard}, false,
         kIshA, kIshA, {}},
        {"text without ISH data", false, QStringLiteral("just a note\r\n"), {}, {kNoIsh}, false, "",
         std::nullopt, {}},
        {"changed to text without ISH data, adopted", true, QStringLiteral("a note"), {R::Yes},
         {kChanged, kNoIsh}, false, "", std::nullopt, {}},
    };
    // Copied now because it is used between TearDown and SetUp, when the old window is gone.
    const QString tempPath = form->mTempFile;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh window and no temporary file for each row.
        TearDown();
        // Switching the option off leaves the file in place, so one from the row before would
        // spoil the rows that expect none. The extra TearDown and SetUp stay balanced, as the
        // framework has run SetUp before the loop and runs TearDown after it.
        QFile::remove(tempPath);
        SetUp();
        if (row.keepFirst) keep(kIshA);
        // Has to come after keep(), which puts its own text on the clipboard.
        if (row.onClipboard) clip.put(*row.onClipboard); else clip.putNonText();
        // Marks where the record stands now, so that the comparison below sees only later writes.
        // For the row that puts the text back, that is the single entry kIshA.
        const int writesBefore = clip.writes().size();
        for (R a : row.answers) boxes.answer(a);
        // The questions are asked and answered inside this call, so the answers must be scripted
        // before it and the results can be checked right after it.
        form->chkClipboard->setChecked(true);

        EXPECT_EQ(boxes.texts(), row.messages);
        EXPECT_EQ(boxes.unanswered(), 0);
        if (row.endsOn) expectOn(); else expectOff(QString());
        EXPECT_EQ(form->clipboardRestore.mClipboardText, row.kept);
        if (row.tempHolds) EXPECT_EQ(temp(), ansi(*row.tempHolds));
        else EXPECT_FALSE(tempExists());
        EXPECT_EQ(clip.writes().mid(writesBefore), row.clipboardWrites);
    }
}

TEST_F(ClipboardRestoreTest, MessagesAsShown) {
    clip.putNonText();
    form->chkClipboard->setChecked(true);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().title, QStringLiteral("クリップボードの確認"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Warning);

    // The warning left the option off, so checking it again really is a change; setChecked with
    // the state a box already has signals nothing. keep() also clears the warning, so the next
    // count starts at zero.
    keep(kIshA);
    clip.put(kIshB);
    boxes.answer(MsgResult::Yes);
    form->chkClipboard->setChecked(true);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.last().title, QStringLiteral("クリップボード内容確認"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Question);
    EXPECT_EQ(boxes.last().buttons, platform::MsgButtons::YesNo);

    // kIshB was adopted above and is the kept text from here on. The option goes off first so that
    // the next check is a change again.
    form->chkClipboard->setChecked(false);
    boxes.clear();
    clip.putNonText();
    boxes.answer(MsgResult::No);
    boxes.answer(MsgResult::No);
    form->chkClipboard->setChecked(true);
    ASSERT_EQ(boxes.shown().size(), 2);
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("クリップボード内容確認"));
    EXPECT_EQ(boxes.shown()[1].title, QStringLiteral("前回の内容確認"));
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::Question);

    for (const auto& q : boxes.shown()) EXPECT_EQ(q.defaultButton, MsgResult::Yes) << q.title.toStdString();

    boxes.clear();
    clip.put(QStringLiteral("plain"));
    boxes.answer(MsgResult::Yes);
    // By the time the box shows, the input box is itself again.
    QString inputAtBox;
    // Starts as true so that the check below fails if the hook never sees the box. The empty text
    // alone would not show that.
    bool lockedAtBox = true;
    boxes.onShow = [&](const platform::MessageRequest& r) {
        if (r.title != QStringLiteral("ISH Not Found")) return;
        inputAtBox = form->txtInputFile->text();
        lockedAtBox = form->txtInputFile->isReadOnly();
    };
    form->chkClipboard->setChecked(true);
    // The hook refers to local variables of this test, so it is taken off before they go out of
    // scope.
    boxes.onShow = nullptr;
    ASSERT_EQ(boxes.shown().size(), 2);
    EXPECT_EQ(boxes.shown()[0].defaultButton, MsgResult::Yes);
    EXPECT_EQ(boxes.last().title, QStringLiteral("ISH Not Found"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Information);
    EXPECT_EQ(inputAtBox, QString());
    EXPECT_FALSE(lockedAtBox);
    // The next check with an empty clipboard warns rather than offering the discarded text.
    boxes.clear();
    clip.putNonText();
    form->chkClipboard->setChecked(true);
    EXPECT_EQ(boxes.texts(), QStringList{kNoText});
}

TEST_F(ClipboardRestoreTest, InputListIsSetAsideAndGivenBack) {
    const QString input = writeFile(QStringLiteral("mail.txt"), "<<< in.txt >>>");
    form->txtInputFile->setText(input);
    // Called by hand, since setText doesn't move the focus and the list is made when the box loses
    // it.
    form->txtInputFile_LostFocus();
    const QString inputList = form->selectionList.mFileList;
    // Stops here if no list was made; otherwise the later comparisons could succeed with two empty
    // lists.
    ASSERT_TRUE(inputList.startsWith(QStringLiteral("list of <<< in.txt")));

    clip.put(kIshA);
    form->chkClipboard->setChecked(true);
    EXPECT_TRUE(form->selectionList.mFileList.startsWith(QStringLiteral("list of <<< a.txt")));
    form->chkClipboard->setChecked(false);
    expectOff(input);
    EXPECT_EQ(form->selectionList.mFileList, inputList);

    // On, a visit to create mode, back with other ISH text adopted, then off:
    // still the input's own list, not the first clipboard text's.
    form->chkClipboard->setChecked(true);
    // Create mode unlocks the input box but leaves the option checked, so the return to restore
    // mode looks at the clipboard again. It now finds kIshB against the kept kIshA, hence one
    // question, whose answer is scripted before toRestore().
    toCreate();
    EXPECT_FALSE(form->txtInputFile->isReadOnly());
    clip.put(kIshB);
    boxes.answer(MsgResult::Yes);
    toRestore();
    EXPECT_EQ(boxes.texts(), QStringList{kChanged});
    expectOn();
    EXPECT_EQ(temp(), ansi(kIshB));
    EXPECT_TRUE(form->selectionList.mFileList.startsWith(QStringLiteral("list of <<< b.txt")));
    form->chkClipboard->setChecked(false);
    EXPECT_EQ(form->selectionList.mFileList, inputList);
}

TEST_F(ClipboardRestoreTest, TogglingClosesTheSelectionPanel) {
    const QString input = writeFile(QStringLiteral("mail.txt"), "<<< in.txt >>>");
    form->txtInputFile->setText(input);
    form->txtInputFile_LostFocus();
    form->chkDecodeFile->setChecked(true);
    ASSERT_TRUE(form->fraDecodeFile->isVisible());
    clip.put(kIshA);
    form->chkClipboard->setChecked(true);
    EXPECT_FALSE(form->chkDecodeFile->isChecked());
    EXPECT_FALSE(form->fraDecodeFile->isVisible());
    // With the panel closed the target height is 400 below the base height, so this shows that the
    // window shrinks along with the panel.
    EXPECT_EQ(form->mTargetHeight, form->mBaseHeight - 400);
    form->chkDecodeFile->setChecked(true);
    ASSERT_TRUE(form->fraDecodeFile->isVisible());
    form->chkClipboard->setChecked(false);
    EXPECT_FALSE(form->chkDecodeFile->isChecked());
    EXPECT_FALSE(form->fraDecodeFile->isVisible());
}

// The label stays the same whichever text is adopted, so the selection list
// must not be taken for the earlier text's when the panel is reopened.
TEST_F(ClipboardRestoreTest, ReopenedPanelListsTheNewlyAdoptedText) {
    const auto items = [this] {
        QStringList t;
        for (int i = 0; i < form->lstDecodeFile->count(); ++i) t << form->lstDecodeFile->item(i)->text();
        return t;
    };
    clip.put(kIshA);
    form->chkClipboard->setChecked(true);
    form->chkDecodeFile->setChecked(true);
    ASSERT_EQ(items(), QStringList{"a.txt"});
    // Stands for a pattern the user typed; whether it survives shows if the program took the list
    // for the same text or a new one.
    form->txtDecodeFile->setText(QStringLiteral("a.txt"));

    // The same text again after a visit to create mode: list and pattern stay.
    toCreate();
    toRestore();
    expectOn();
    form->chkDecodeFile->setChecked(true);
    EXPECT_EQ(items(), QStringList{"a.txt"});
    EXPECT_EQ(form->txtDecodeFile->text(), QStringLiteral("a.txt"));

    // Other text adopted on the return: its own list, the old pattern gone.
    toCreate();
    clip.put(kIshB);
    boxes.answer(MsgResult::Yes);
    toRestore();
    expectOn();
    form->chkDecodeFile->setChecked(true);
    EXPECT_EQ(items(), QStringList{"b.txt"});
    EXPECT_EQ(form->txtDecodeFile->text(), QString());

    // Off, then on again with the first text: its list again.
    form->chkClipboard->setChecked(false);
    clip.put(kIshA);
    // The kept text is kIshB by now, so going back to the first text counts as a change and asks
    // once more.
    boxes.answer(MsgResult::Yes);
    form->chkClipboard->setChecked(true);
    form->chkDecodeFile->setChecked(true);
    EXPECT_EQ(items(), QStringList{"a.txt"});
}

TEST_F(ClipboardRestoreTest, LockedInputIsLeftAloneAndListsTheTemporaryFile) {
    clip.put(kIshA);
    form->chkClipboard->setChecked(true);
    // Adopting the text has already listed the file once. Clearing the record lets the next checks
    // show that losing the focus lists nothing and that the view lists exactly once.
    lib.listedPaths.clear();
    form->txtInputFile_LostFocus();
    EXPECT_TRUE(lib.listedPaths.isEmpty());
    EXPECT_TRUE(boxes.shown().isEmpty());
    ModalProbe probe;
    // Armed before the click, because a modal window holds the call until it is closed and the
    // probe has to act meanwhile.
    probe.arm();
    form->cmdIshView_Click();
    ASSERT_EQ(probe.opened, 1);
    EXPECT_EQ(lib.listedPaths, QStringList{form->mTempFile});
    EXPECT_FALSE(probe.copyVisible);  // the list came from the clipboard
}

TEST_F(ClipboardRestoreTest, UnwritableTemporaryFileIsReported) {
    // The folder "missing" is not there, so the file can't be created. The path is changed before
    // the option is switched on, and the error must come before anything is listed.
    form->mTempFile = path(QStringLiteral("missing/~Tsumugi.tmp"));
    clip.put(kIshA);
    form->chkClipboard->setChecked(true);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(boxes.last().text.startsWith(
        QStringLiteral("クリップボードから復元オプションによる処理でエラーが発生しました。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(53)")));
    EXPECT_EQ(boxes.last().title, QStringLiteral("クリップボード処理エラー"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Error);
    EXPECT_TRUE(lib.listedPaths.isEmpty());
}

// The temporary folder may be shared: whatever another user left under the
// name is refused and left as it is, and nothing blocks.
TEST_F(ClipboardRestoreTest, PlantedTemporaryFileIsRefusedUntouched) {
    const QString victim = writeFile(QStringLiteral("victim.txt"), "precious\n");
    const struct {
        const char* what;
        std::function<bool(const QString&)> plant;
    } rows[] = {
        {"symbolic link to another file",
         [&](const QString& p) { return QFile::link(victim, p); }},
        {"FIFO without a reader",
         [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0666) == 0; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        // The row's address less the array's start gives its index, so the names end in -0 and -1.
        // Each row needs a free name, as neither a link nor a FIFO can be made over an existing
        // entry.
        form->mTempFile = path(QStringLiteral("~Tsumugi-%1.tmp").arg(&row - rows));
        ASSERT_TRUE(row.plant(form->mTempFile));
        clip.put(kIshA);
        form->chkClipboard->setChecked(true);
        ASSERT_EQ(boxes.shown().size(), 1);
        // The compared text stops before the number, so each row may report its own error code.
        EXPECT_TRUE(boxes.last().text.startsWith(
            QStringLiteral("クリップボードから復元オプションによる処理でエラーが発生しました。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(")));
        EXPECT_EQ(boxes.last().title, QStringLiteral("クリップボード処理エラー"));
        EXPECT_TRUE(lib.listedPaths.isEmpty());
        EXPECT_EQ(readFile(victim), QByteArray("precious\n"));
        // The planted entry must still be there: isSymLink looks at the link itself, and exists
        // answers for the FIFO.
        EXPECT_TRUE(QFileInfo(form->mTempFile).isSymLink() || QFileInfo(form->mTempFile).exists());
    }
}

}  // namespace
