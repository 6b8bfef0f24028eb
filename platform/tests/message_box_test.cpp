// The Qt boxes fit the screen: a plan of 200 files keeps its Yes and No in
// reach, and a text cut short says how many lines follow and keeps the whole
// in its details. Real boxes, offscreen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "platform/MessageBox.h"

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

TEST(MessageText, ALongTextIsCutWithALineSayingHowManyMoreFollow) {
    EXPECT_EQ(platform::cutMessageText(QStringLiteral("a\nb\nc"), 3), QStringLiteral("a\nb\nc"));
    EXPECT_EQ(platform::cutMessageText(QStringLiteral("1\n2\n3\n4\n5\n6"), 4),
              QStringLiteral("1\n2\n3\n…ほか 3 行（全文は詳細に）"));
}

struct Seen {
    QRect room, frame;
    QList<QRect> buttons;  // in screen coordinates
    QString text, details;
};

// Shows the request in a real box, looks at it once it is up, then answers No.
Seen showAndLook(const platform::MessageRequest& request, MsgResult* answer) {
    Seen seen;
    QTimer::singleShot(100, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.room = box->screen()->availableGeometry();
        seen.frame = box->frameGeometry();
        for (QAbstractButton* b : box->buttons())
            if (b->isVisible()) seen.buttons << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
        seen.text = box->text();
        seen.details = box->detailedText();
        box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click() : box->reject();
    });
    *answer = platform::QtMessageBoxes().show(request);
    return seen;
}

TEST(QtMessageBoxes, ThePlanOf200FilesKeepsItsButtonsOnTheScreen) {
    QString text = QStringLiteral("Tsumugi Ver1.10\r\n\r\n引き渡されたファイルに以下の処理を行います。\r\n");
    for (int i = 1; i <= 200; ++i)
        text += QStringLiteral("\r\n(%1) data-file-%1.txt\t").arg(i) + (i == 1 ? QStringLiteral("ISH作成(data-file-1.ish)")
                                                                             : QStringLiteral("ISH追加"));
    platform::MessageRequest request;
    request.text = text;
    request.title = QStringLiteral("Tsumugi ドラッグファイルの処理");
    request.icon = MsgIcon::Question;
    request.buttons = MsgButtons::YesNo;
    request.defaultButton = MsgResult::Yes;
    request.systemModal = true;
    MsgResult answer = MsgResult::Yes;
    const Seen seen = showAndLook(request, &answer);
    EXPECT_EQ(answer, MsgResult::No);
    EXPECT_TRUE(seen.room.contains(seen.frame)) << seen.frame.height() << " in " << seen.room.height();
    ASSERT_GE(seen.buttons.size(), 2);
    for (const QRect& b : seen.buttons) EXPECT_TRUE(seen.room.contains(b));
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Tsumugi Ver1.10\n\n引き渡されたファイルに以下の処理を行います。\n\n(1) ")));
    EXPECT_TRUE(seen.text.contains(QStringLiteral("行（全文は詳細に）")));
    EXPECT_FALSE(seen.text.contains(QStringLiteral("(200) ")));
    EXPECT_EQ(seen.details, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

}  // namespace
