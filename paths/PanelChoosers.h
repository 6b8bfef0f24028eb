#pragma once
// The rules of the main window's chooser buttons: where each chooser starts,
// with which filter and title. The window puts what comes back into its boxes.
#include <QString>

class QWidget;

namespace paths {

// What the choosers read of the panel.
struct ChooserPanel {
    bool createMode = true;  // optSyori(0)
    QString inputText;       // txtInputFile
    QString inputCaption;    // lblInputFile
    QString outputText;      // txtOutputFolder
    QString outputCaption;   // lblOutputFolder
};

class PanelChoosers {
public:
    explicit PanelChoosers(QWidget* owner) : owner_(owner) {}

    // Each answers the chosen path, or empty on cancel.
    QString ChooseInputFile(const ChooserPanel& panel) const;
    QString ChooseAppendFile() const;
    QString ChooseOutputFolder(const ChooserPanel& panel) const;

    // The append file as typed, with ".ish" where it has no extension.
    static QString AppendFileName(const QString& typed);

private:
    QWidget* owner_;
};

}  // namespace paths
