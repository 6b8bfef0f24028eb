#pragma once
// The list and edit dialog. List mode shows the archive list of an ISH text
// and copies it to the clipboard; edit mode is a roomier editor of the main
// window's restore pattern. The job is read from gViewMode. Each opening
// makes a new dialog, so nothing of an earlier opening is left over.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmIshView : public QDialog {
    Q_OBJECT

public:
    // chkClipboard and txtDecodeFile are the main window's: the first is read
    // at load, the second written by "OK" in edit mode.
    frmIshView(const QCheckBox* chkClipboard, QLineEdit* txtDecodeFile, QWidget* parent = nullptr);

    // The openers' steps after the load: list mode puts the display text in,
    // edit mode reshapes the dialog and takes the pattern text.
    void setDetailText(const QString& text);
    void prepareEditMode();

    // The text of txtDetail, line breaks as CR LF.
    QString detailText() const;

    void Form_Resize();
    void cmdCopy_Click();
    void cmdClose_Click();

    QPlainTextEdit* txtDetail = nullptr;
    QPushButton* cmdCopy = nullptr;
    QPushButton* cmdClose = nullptr;

    // Twips, set once by the load step.
    qint32 mLoadWidth = 0;
    qint32 mLoadHeight = 0;
    qint32 mMinWidth = 0;
    qint32 mMinHeight = 0;
    qint32 mDetailWidth = 0;
    qint32 mDetailHeight = 0;
    qint32 mCopyLeft = 0;
    qint32 mButtonTop = 0;
    qint32 mCloseLeft = 0;

    // Twips <-> pixels at the screen's logical DPI.
    double twipsPerPixelX() const;
    double twipsPerPixelY() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Form_Load();
    int pxX(double twips) const;
    int pxY(double twips) const;

    const QCheckBox* chkClipboard_;
    QLineEdit* txtDecodeFile_;
    QString shownText_;  // the list exactly as given, for the copy
    bool loaded_ = false;
};
