#include "platform/MessageBox.h"

#include <QApplication>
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

MsgResult QtMessageBoxes::show(const MessageRequest& request) {
    QWidget* parent = request.systemModal ? nullptr : QApplication::activeWindow();
    QMessageBox box(parent);
    box.setWindowTitle(request.title);
    // Line breaks arrive as CR LF; Qt wants LF.
    QString text = request.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setText(text);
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
