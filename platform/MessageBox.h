#pragma once
// Message boxes. Every box of the program goes through messageBoxes(), so tests
// can script the answers and read back what was shown.
#include <QString>

class QWidget;

namespace platform {

// The line break inside every message (and every text the program shows or copies).
inline const QString kCrLf = QStringLiteral("\r\n");

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

struct MessageRequest {
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    MsgResult defaultButton = MsgResult::Ok;
    bool systemModal = false;  // on top of every window, shown while the main window is not
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual MsgResult show(const MessageRequest& request) = 0;
};

// The boxes in force: the Qt ones unless a test installed its own.
MessageBoxes& messageBoxes();
// Installs a replacement (not owned); nullptr goes back to the Qt boxes.
void setMessageBoxes(MessageBoxes* boxes);

// Shorthands. For Yes/No questions the default button is Yes unless given.
MsgResult showMessage(const QString& text, MsgIcon icon, const QString& title);
MsgResult askYesNo(const QString& text, const QString& title,
                   MsgResult defaultButton = MsgResult::Yes);

// A text of more than maxLines lines (LF between them), cut to maxLines: the
// last says how many more follow. A text that fits comes back as it is.
QString cutMessageText(const QString& text, int maxLines);

// The Qt boxes never outgrow the screen: a long text is cut (the whole of
// it in the box's scrolling details), so the buttons always stay in reach.
class QtMessageBoxes : public MessageBoxes {
public:
    MsgResult show(const MessageRequest& request) override;
};

}  // namespace platform
