#pragma once
// The command line of the library call, built from the values of the option
// panel. Reads only what it is given; touches no file (short forms come from
// the platform, which gives the path back when it has none).
#include <QString>

#include "platform/AnsiCodec.h"

namespace library {

// The switch texts, indexed like the option buttons; each begins with a blank.
struct SwitchTables {
    const QString* os = nullptr;        // 6 entries, optOS
    const QString* code = nullptr;      // 4 entries, optMode
    const QString* sameFile = nullptr;  // 3 entries, optSameFile
};

// The start-up values of the three tables.
extern const QString kOsSwitch[6];
extern const QString kCodeSwitch[4];
extern const QString kSameFileSwitch[3];
inline SwitchTables StandardSwitchTables() { return {kOsSwitch, kCodeSwitch, kSameFileSwitch}; }

// What the builder and the execute command read from the panel and the module state.
struct PanelValues {
    QString inputText;       // txtInputFile
    QString inputCaption;    // lblInputFile: the checks name the boxes by their labels
    QString outputCaption;   // lblOutputFolder
    QString clipboardLabel;  // mClipboardLabel: the input box shows the clipboard
    QString tempFile;        // mTempFile: stands for the input while it does
    QString outputFolder;    // txtOutputFolder
    bool create = true;      // optSyori(0)
    bool escape = false;     // chkEscape
    QString titleLine;       // txtTitleLine
    int os = -1;             // first selected optOS, -1 for none
    int code = -1;           // first selected optMode, -1 for none
    bool appendFile = false; // chkAppendFile
    QString appendText;      // txtAppendFile
    int sameFile = -1;       // first selected optSameFile, -1 for none
    bool decodeFile = false; // chkDecodeFile
    QString decodeText;      // txtDecodeFile
};

// The file the input box stands for: the temporary file while it shows the clipboard.
QString InputPath(const PanelValues& panel);

struct Command {
    QString line;
    QString folder;  // the folder to name after a successful run; may be empty
};

// The form in which one path is written into a command line: its short form
// where a blank or a name longer than 8.3 bytes of `codePage` asks for it.
QString CommandPath(const QString& path, const platform::AnsiCodePage& codePage);

Command BuildCommand(const PanelValues& panel, const SwitchTables& tables,
                     const platform::AnsiCodePage& codePage);

}  // namespace library
