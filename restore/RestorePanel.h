#pragma once
// The main window's panel as the restore side reads and sets it. The window
// implements it; setting a control raises the control's own events, as the
// user's change does, so the nested runs the restore side relies on happen.
#include <QString>

namespace restore {

class RestorePanel {
public:
    virtual ~RestorePanel() = default;

    virtual bool restoreMode() const = 0;       // optSyori(1)
    virtual bool clipboardChecked() const = 0;  // chkClipboard
    virtual QString inputText() const = 0;      // txtInputFile
    virtual QString inputCaption() const = 0;   // lblInputFile
    virtual QString clipboardLabel() const = 0; // mClipboardLabel
    virtual QString tempFile() const = 0;       // mTempFile
    // mModeInput: the input last entered in each mode, 0 create, 1 restore.
    virtual QString modeInput(int mode) const = 0;
    virtual void setModeInput(int mode, const QString& text) = 0;

    // The input box holding `text`: locked and grey for the clipboard's
    // label, else editable and white.
    virtual void showInput(const QString& text, bool clipboard) = 0;
    virtual void setInputText(const QString& text) = 0;
    virtual void focusInput() = 0;
    virtual void setBrowseFileEnabled(bool enabled) = 0;  // cmdBrowseFile
    virtual void uncheckClipboard() = 0;
    // Unchecks chkDecodeFile when it is checked, and lays out the panel again.
    virtual void closeDecodeFilePanel() = 0;
};

}  // namespace restore
