#pragma once
// The about box and the help notice of the Help menu.
#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace about {

// Shows the about box modally over `owner`; returns when it closes.
void ShowAboutBox(QWidget* owner);
// Shows the help notice (a message box).
void ShowHelpNotice();
// The help notice's text, CR LF between its lines.
QString HelpNoticeText();
// The notes on the ISH library, CR LF between their lines.
QString IshLibraryNotes();

}  // namespace about

class frmAbout : public QDialog {
    Q_OBJECT

public:
    explicit frmAbout(QWidget* owner = nullptr);

    // The Load event: centred on the screen, name and version filled in.
    void Form_Load();
    void cmdOK_Click();

    // Layout, twips: the client area.
    static constexpr int kClientWidth = 6135;
    static constexpr int kClientHeight = 4035;

    QLabel* picIcon = nullptr;
    QLabel* lblAppName = nullptr;
    QLabel* lblVersion = nullptr;
    QFrame* lblBox = nullptr;
    QLabel* lblMail = nullptr;     // contact line 1
    QLabel* lblNet1 = nullptr;     // contact line 2
    QLabel* lblNet2 = nullptr;     // contact line 3
    QLabel* lblNotice = nullptr;
    QLabel* lblIsh32dll = nullptr;
    QPlainTextEdit* txtIshInfo = nullptr;
    QPushButton* cmdOK = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
