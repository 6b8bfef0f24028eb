#include "platform/MessageBox.h"

#include "platform/AnsiCodec.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QMessageBox>

namespace platform {

namespace {
MessageBoxes* gInstalled = nullptr;

QMessageBox::StandardButton toQt(MsgResult r) {
    switch (r) {
    case MsgResult::Ok: return QMessageBox::Ok;
    case MsgResult::Cancel: return QMessageBox::Cancel;
    case MsgResult::Yes: return QMessageBox::Yes;
    case MsgResult::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// Ctrl+C on a box copies its title, text and buttons, as the desktop's own
// message boxes do, so a message can be pasted into a report.
class CopyOnCtrlC : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy))
            return false;
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box) return false;
        const QString rule = QStringLiteral("---------------------------\n");
        QString buttons;
        for (QAbstractButton* b : box->buttons()) buttons += b->text().remove(QLatin1Char('&')) + QStringLiteral("   ");
        // the whole text, also of a box that shows it cut
        const QString text = box->detailedText().isEmpty() ? box->text() : box->detailedText();
        QApplication::clipboard()->setText(rule + box->windowTitle() + QLatin1Char('\n') + rule + text +
                                           QLatin1Char('\n') + rule + buttons + QLatin1Char('\n') + rule);
        return true;
    }
};
}  // namespace

MessageBoxes& messageBoxes() {
    static QtMessageBoxes qtBoxes;
    return gInstalled ? *gInstalled : qtBoxes;
}

void setMessageBoxes(MessageBoxes* boxes) { gInstalled = boxes; }

MsgResult showMessage(const QString& text, MsgIcon icon, const QString& title) {
    MessageRequest r;
    r.text = text;
    r.title = title;
    r.icon = icon;
    return messageBoxes().show(r);
}

MsgResult askYesNo(const QString& text, const QString& title, MsgResult defaultButton) {
    MessageRequest r;
    r.text = text;
    r.title = title;
    r.icon = MsgIcon::Question;
    r.buttons = MsgButtons::YesNo;
    r.defaultButton = defaultButton;
    return messageBoxes().show(r);
}

QString cutMessageText(const QString& text, int maxLines) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() <= maxLines) return text;
    const int kept = std::max(0, maxLines - 1);
    return QStringList(lines.mid(0, kept)).join(QLatin1Char('\n')) + QLatin1Char('\n') +
           QStringLiteral("…ほか %1 行（全文は詳細に）").arg(lines.size() - kept);
}

MsgResult QtMessageBoxes::show(const MessageRequest& request) {
    QWidget* parent = request.systemModal ? nullptr : QApplication::activeWindow();
    QMessageBox box(parent);
    box.setWindowTitle(request.title);
    // Line breaks arrive as CR LF; Qt wants LF.
    // (a kept byte of a name shows as the replacement character)
    QString text = showableText(request.text);
    text.replace(kCrLf, QStringLiteral("\n"));
    // A plan of 200 files is taller than any screen: the text takes half the
    // screen at most, the rest is for the title, the buttons and the details.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
    const QFontMetrics metrics(box.font());
    const QString shown = cutMessageText(text, std::max(3, room.height() / 2 / std::max(1, metrics.lineSpacing())));
    box.setText(shown);
    if (shown != text) box.setDetailedText(text);
    switch (request.icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons buttons;
    switch (request.buttons) {
    case MsgButtons::Ok: buttons = QMessageBox::Ok; break;
    case MsgButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    box.setStandardButtons(buttons);
    box.setDefaultButton(toQt(request.defaultButton));
    CopyOnCtrlC copier;
    box.installEventFilter(&copier);
    if (request.systemModal) {
        box.setWindowModality(Qt::ApplicationModal);
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    case QMessageBox::Ok: return MsgResult::Ok;
    default:
        // Closed with Esc or the close box: the box's cancel answer.
        if (request.buttons == MsgButtons::YesNo) return MsgResult::No;
        if (request.buttons == MsgButtons::Ok) return MsgResult::Ok;
        return MsgResult::Cancel;
    }
}

}  // namespace platform
