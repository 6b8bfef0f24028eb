// A Shift-JIS ISH text copied from a mail program or a web page reaches the
// clipboard as Unicode. On a UTF-8 desktop the temporary file holds it in
// UTF-8, as every text the program writes, and the library reads that form:
// the clipboard restore of the real window with the real library gives back
// the exact bytes, in every coding.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>

#include "platform/AnsiCodec.h"
#include "app/tests/MainFormFixture.h"

using platform::MsgIcon;

namespace {

class ClipboardUnicodeTest : public MainFormFixture {
protected:
    // Makes `file` into an ISH text through the create mode of the window.
    QByteArray create(const QString& file, int codeOption) {
        toCreate();
        form->optMode[codeOption]->setChecked(true);
        form->txtInputFile->setText(file);
        form->txtOutputFolder->setText(QString());
        boxes.clear();
        form->cmdExcute->click();
        EXPECT_EQ(boxes.last().title, QStringLiteral("Tsumugi 正常終了")) << boxes.last().text.toStdString();
        QString ish = file;
        ish.replace(QStringLiteral(".bin"), QStringLiteral(".ish"));
        return readFile(ish);
    }
};

TEST_F(ClipboardUnicodeTest, AShiftJisTextCopiedAsUnicodeRestoresInEveryCoding) {
    ASSERT_EQ(platform::AnsiCodePage::system().name(), QByteArray("UTF-8")) << "a UTF-8 desktop";
    const platform::AnsiCodePage cp932("CP932");
    QByteArray original;
    for (int i = 0; i < 256; ++i) original.append(static_cast<char>(i));
    for (int i = 0; i < 9000; ++i) original.append(static_cast<char>(QRandomGenerator::global()->bounded(256)));

    // optMode: 8ﾋﾞｯﾄJIS, 7ﾋﾞｯﾄJIS, Shift-JIS, non-kana; each copied from another program
    struct Copy {
        const char* from;
        QString heading, indent, end;
    };
    const Copy kCopies[4] = {
        {"a mail reply", QStringLiteral("佐藤さん、こう書きました:"), QStringLiteral("> "), QStringLiteral("\r\n")},
        {"a web page", QStringLiteral("添付ファイル"), QStringLiteral("\u00A0\u00A0"), QStringLiteral("\n")},
        {"an editor", QString(), QString(), QStringLiteral("\r\n")},
        {"a web page", QStringLiteral("送ります"), QStringLiteral("\u3000"), QStringLiteral("\n")},
    };
    for (int code = 0; code < 4; ++code) {
        const Copy& c = kCopies[code];
        SCOPED_TRACE(form->optMode[code]->text().toStdString() + " from " + c.from);
        const QString name = QStringLiteral("memo%1.bin").arg(code);
        writeFile(name, original);
        const QByteArray ish = create(path(name), code);
        ASSERT_FALSE(ish.isEmpty());

        QString copied = c.heading + c.end;
        for (const QByteArray& line : ish.split('\n')) copied += c.indent + cp932.toUnicode(line) + c.end;
        clip.put(copied);

        toRestore();
        boxes.clear();
        if (code > 0) boxes.answer(platform::MsgResult::Yes);  // the newer text, after the earlier one
        form->chkClipboard->setChecked(true);
        EXPECT_EQ(boxes.shown().size(), code > 0 ? 1 : 0);
        EXPECT_EQ(boxes.unanswered(), 0);
        ASSERT_TRUE(form->chkClipboard->isChecked());
        // The locale's form, converted by no one on the way.
        const QByteArray temp = readFile(form->mTempFile);
        EXPECT_TRUE(temp.startsWith(copied.toUtf8()));
        if (code != 1) {
            EXPECT_FALSE(temp.contains(ish.split('\n').at(5))) << "the lines are no longer Shift-JIS";
        }

        form->chkDecodeFile->setChecked(true);
        ASSERT_EQ(form->lstDecodeFile->count(), 1);
        EXPECT_EQ(form->lstDecodeFile->item(0)->text(), name);
        form->chkDecodeFile->setChecked(false);

        const QString out = path(QStringLiteral("out%1").arg(code));
        ASSERT_TRUE(QDir().mkpath(out));
        form->txtOutputFolder->setText(out);
        boxes.clear();
        form->cmdExcute->click();
        ASSERT_FALSE(boxes.shown().isEmpty());
        EXPECT_EQ(boxes.last().title, QStringLiteral("Tsumugi 正常終了")) << boxes.last().text.toStdString();
        EXPECT_EQ(boxes.last().icon, MsgIcon::Information);
        const QStringList restored = QDir(out).entryList(QDir::Files);
        ASSERT_EQ(restored, QStringList{name});
        EXPECT_EQ(readFile(out + QStringLiteral("/") + name), original);
        form->chkClipboard->setChecked(false);
    }
}

}  // namespace
