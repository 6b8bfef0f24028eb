#pragma once
// The execute button's command: the panel's paths checked in a fixed order,
// a missing output folder or append file's folder offered and made, then the
// command line built and run. It reads only the values it is given; the
// window puts the focus back where a check failed.
#include <QString>

#include "library/CommandBuilder.h"
#include "library/IshRun.h"

namespace library {

// The window the command runs from.
class ExecuteWindow : public RunWindow {
public:
    enum class Box { Input, OutputFolder, AppendFile };
    // A check of that box failed: the box gets the focus.
    virtual void focusBox(Box box) = 0;
};

// False, after the warning "「caption」が指定されていません。", when text is empty.
bool InputGiven(const QString& text, const QString& caption);

// Nothing runs unless every check passed; each failed check has told the user.
void ExecuteCommand(ExecuteWindow& window, const PanelValues& panel, const SwitchTables& tables);

}  // namespace library
