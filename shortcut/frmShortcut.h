#pragma once
// The shortcut maker: a launcher of the program, under a name the user picks,
// on the desktop, in the file manager's "send to" menu, in the application
// menu or in any folder. The launcher comes by way of the recent folder.
#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace shortcut {
// Shows the shortcut maker modally over `owner`; returns when it closes.
void ShowShortcutDialog(QWidget* owner);
}  // namespace shortcut

class frmShortcut : public QDialog {
    Q_OBJECT

public:
    explicit frmShortcut(QWidget* owner = nullptr);

    // The Load event: centres the dialog on the screen.
    void Form_Load();
    void optShortcut_Click(int index);
    void cmdShortcut_Click(int index);
    void cmdMakeShortcut_Click();
    void cmdClose_Click();

    // True while a shortcut is being made (the wait included).
    bool busy() const { return busy_; }

    // Layout, twips: the client area.
    static constexpr int kClientWidth = 5235;
    static constexpr int kClientHeight = 3330;
    // How long the recent folder is given to receive its launcher, ms.
    static constexpr qint64 kWaitMs = 3000;

    QLabel* lblShorcutName = nullptr;
    QLineEdit* txtShortcutName = nullptr;
    QGroupBox* fraShortcut = nullptr;
    QRadioButton* optShortcut[4] = {};
    QLineEdit* txtShortcut[4] = {};    // rows 2 and 3 only
    QPushButton* cmdShortcut[4] = {};  // rows 2 and 3 only
    QPushButton* cmdMakeShortcut = nullptr;
    QPushButton* cmdClose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // The folder a row's launcher goes into, and how the message names it.
    struct Place {
        QString folder;
        QString named;
    };
    Place placeOf(int row);
    void setRowEnabled(int index, bool enabled);
    void waitForRecentFolder();
    // The launcher made by way of the recent folder, the pointer an hourglass
    // meanwhile; false when the recent folder never received it.
    bool makeLauncher(const QString& recent, const QString& target, const QString& name);
    bool busy_ = false;
};
