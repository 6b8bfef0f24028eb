#pragma once
// The clipboard restore: the clipboard's ISH text adopted into the temporary
// file, which then stands for the restore input. The adopted text outlives the
// option, so a later check finds it again.
#include <QString>

namespace restore {

class RestorePanel;
class SelectionList;

class ClipboardRestore {
public:
    // The archive list is the selection's: set aside while the clipboard's
    // stands in for it, and given back afterwards.
    explicit ClipboardRestore(SelectionList& selection) : selection_(selection) {}

    // Follows chkClipboard: on, the clipboard's text is adopted (after the
    // questions its state asks) and listed; off, the input is the box's again.
    void Apply(RestorePanel& panel);

    QString mClipboardText;     // the adopted text
    QString mClipboardCurrent;  // what the clipboard held at the last look
    QString mSavedFileList;     // the input's own list, set aside

private:
    // Takes the clipboard's text or keeps the earlier one; false when the
    // option is to be switched off again (the user has been told).
    bool Adopt(RestorePanel& panel);

    SelectionList& selection_;
};

}  // namespace restore
