// Qt's own texts follow the locale: a real message box of the program asks
// with Japanese buttons, and a locale Qt has no texts for keeps them English.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include "platform/MessageBox.h"
#include "platform/QtTranslations.h"

namespace {

// The texts of the buttons of the box the program shows, read while it is
// open; the box is then closed with its No.
QStringList buttonsOfAShownBox() {
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            if (QAbstractButton* button = box->button(b)) texts << button->text();
        box->button(QMessageBox::No)->click();
    });
    platform::QtMessageBoxes boxes;
    platform::MessageRequest request;
    request.text = QStringLiteral("保存しますか？");
    request.title = QStringLiteral("Tsumugi 確認");
    request.icon = platform::MsgIcon::Question;
    request.buttons = platform::MsgButtons::YesNoCancel;
    request.defaultButton = platform::MsgResult::Yes;
    EXPECT_EQ(boxes.show(request), platform::MsgResult::No);
    return texts;
}

TEST(QtTranslations, AMessageBoxUnderAJapaneseLocaleAsksWithJapaneseButtons) {
    EXPECT_EQ(buttonsOfAShownBox(), (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No"),
                                                 QStringLiteral("Cancel")}));
    EXPECT_EQ(platform::installQtTranslations(QLocale(QLocale::C)), nullptr);

    QTranslator* japanese = platform::installQtTranslations(QLocale(QLocale::Japanese, QLocale::Japan));
    ASSERT_NE(japanese, nullptr) << "Qt's Japanese texts (qt6-translations-l10n) are needed";
    EXPECT_EQ(buttonsOfAShownBox(), (QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"),
                                                 QStringLiteral("キャンセル")}));
    // The choosers too.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    QCoreApplication::removeTranslator(japanese);
    delete japanese;
}

}  // namespace
