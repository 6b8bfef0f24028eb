// ISH texts as mails and converters leave them, through the real window and
// the real library: a mail dropped on the window restores the text attached
// to it; the clipboard holding a Shift-JIS text that nkf turned into UTF-8
// (its half-width katakana folded into full-width ones) restores it.
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include "app/tests/MainFormFixture.h"

using platform::MsgResult;

namespace {

// What a program of the system (python3, nkf) makes of `input`.
QByteArray through(const QString& program, const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted(10000)) << program.toStdString();
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

QByteArray vector(const char* name) {
    QFile f(QStringLiteral(ISH_VECTORS_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

class MailRestoreTest : public MainFormFixture {
protected:
    // Execute into a new output folder: a success, and `name` alone there, holding `bytes`.
    void restoresOnly(const QString& name, const QByteArray& bytes) {
        const QString out = path(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(out));
        form->txtOutputFolder->setText(out);
        boxes.clear();
        form->cmdExcute->click();
        ASSERT_FALSE(boxes.shown().isEmpty());
        EXPECT_EQ(boxes.last().title, QStringLiteral("Tsumugi 正常終了")) << boxes.last().text.toStdString();
        EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{name});
        EXPECT_EQ(readFile(out + QLatin1Char('/') + name), bytes);
    }
};

TEST_F(MailRestoreTest, AMailDroppedOnTheWindowRestoresItsAttachedText) {
    // A Shift-JIS text of 1991 style, converted by nkf (kana folded) and sent as a base64 attachment.
    const QByteArray folded = through(QStringLiteral("nkf"), {QStringLiteral("-S"), QStringLiteral("-w")},
                                      vector("encoded/text.sjis.msdos.ish"));
    const QByteArray mail = through(QStringLiteral("python3"),
                                    {QStringLiteral("-c"), QStringLiteral(R"(import sys
from email.message import EmailMessage
m = EmailMessage()
m["From"] = "hanako@example.jp"
m["Subject"] = "説明書"
m.set_content("添付します。\n")
m.add_attachment(sys.stdin.buffer.read(), maintype="text", subtype="plain", params={"charset": "UTF-8"},
                 cte="base64", filename="readme.ish")
sys.stdout.buffer.write(m.as_bytes())
)")},
                                    folded);
    ASSERT_FALSE(mail.isEmpty());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("in")));
    const QString eml = writeFile(QStringLiteral("in/mail.eml"), mail);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(eml)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    boxes.answer(MsgResult::Yes);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &drop);
    ASSERT_EQ(boxes.shown().size(), 2) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.shown()[0].text.contains(QStringLiteral("mail.eml\tISHから復元")))
        << boxes.shown()[0].text.toStdString();
    EXPECT_EQ(boxes.shown()[1].title, QStringLiteral("Tsumugi 正常終了")) << boxes.shown()[1].text.toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("in/readme.txt"))), vector("inputs/readme.txt"));
}

TEST_F(MailRestoreTest, TheClipboardHoldingAFoldedUtf8ShiftJisTextRestoresIt) {
    const QByteArray folded = through(QStringLiteral("nkf"), {QStringLiteral("-S"), QStringLiteral("-w")},
                                      vector("encoded/rand64k.sjis.msdos.ish"));
    // full-width katakana where the text had half-width ones
    ASSERT_TRUE(folded.contains("\xE3\x82\xA2") || folded.contains("\xE3\x83\xBC"));
    clip.put(QStringLiteral("転送します。\r\n\r\n") + QString::fromUtf8(folded));
    toRestore();
    boxes.clear();
    form->chkClipboard->setChecked(true);
    EXPECT_TRUE(boxes.shown().isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(form->chkClipboard->isChecked());
    form->chkDecodeFile->setChecked(true);
    ASSERT_EQ(form->lstDecodeFile->count(), 1);
    EXPECT_EQ(form->lstDecodeFile->item(0)->text(), QStringLiteral("rand64k.bin"));
    form->chkDecodeFile->setChecked(false);

    restoresOnly(QStringLiteral("rand64k.bin"), vector("inputs/rand64k.bin"));
}

// A mailbox whose mails carry two texts as attachments: the selection lists
// both, and the one picked is the one restored.
TEST_F(MailRestoreTest, TheSelectionOfAMailboxRestoresThePickedAttachment) {
    const QByteArray mbox = through(QStringLiteral("python3"),
                                    {QStringLiteral("-c"), QStringLiteral(R"(import sys
from email.message import EmailMessage
texts = sys.stdin.buffer.read().split(b"\0")
out = b""
for i, t in enumerate(texts):
    m = EmailMessage()
    m["From"] = "hanako@example.jp"
    m["Subject"] = "file %d" % i
    m.set_content("attached\n")
    m.add_attachment(t, maintype="application", subtype="octet-stream", filename="f.ish")
    out += b"From hanako@example.jp Mon May  6 07:30:00 2024\n" + m.as_bytes() + b"\n"
sys.stdout.buffer.write(out)
)")},
                                    vector("encoded/all256.jis8.unix.ish") + QByteArray(1, '\0') +
                                        vector("encoded/jname.sjis.msdos.ish"));
    const QString box = writeFile(QStringLiteral("inbox"), mbox);
    toRestore();
    form->txtInputFile->setFocus();
    form->txtInputFile->setText(box);
    form->txtOutputFolder->setFocus();
    form->chkDecodeFile->setChecked(true);
    ASSERT_EQ(form->lstDecodeFile->count(), 2) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(form->lstDecodeFile->item(0)->text(), QStringLiteral("all256.bin"));
    EXPECT_EQ(form->lstDecodeFile->item(1)->text(), QStringLiteral("日本語.txt"));
    form->lstDecodeFile->item(1)->setSelected(true);

    restoresOnly(QStringLiteral("日本語.txt"), vector("inputs/jname-sjis-name.txt"));
}

}  // namespace
