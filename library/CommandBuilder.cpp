/*
 * Turns the option panel's values into one command line and picks the folder a success message
 * will name. BuildCommand begins with the path that InputPath selects and CommandPath shortens,
 * adds the output folder, then takes either the create or the restore branch. Each branch writes
 * its own switches, so options of the mode that is not selected have no effect.
 */
#include "library/CommandBuilder.h"

#include <QStringList>

#include "paths/basTsumugi.h"

namespace library {

const QString kOsSwitch[6] = {
    QStringLiteral(" /m"), QStringLiteral(" /u"), QStringLiteral(" /c"),
    QStringLiteral(" /9"), QStringLiteral(" /?"), QStringLiteral(" /*"),
};
const QString kCodeSwitch[4] = {
    QStringLiteral(" /s8"), QStringLiteral(" /s7"), QStringLiteral(" /ss"), QStringLiteral(" /sn"),
};
const QString kSameFileSwitch[3] = {
    QStringLiteral(" /r"), QStringLiteral(" /a"), QStringLiteral(" /q"),
};

namespace {
const QChar kBlank = QLatin1Char(' ');
}

QString CommandPath(const QString& path, const platform::AnsiCodePage& codePage) {
    QString folder = GetFolderPart(path);
    const QString name = GetFileNamePart(path);
    // A blank in the folder shortens the folder alone. The join below adds no separator, so it
    // relies on the folder part ending in one.
    if (folder.contains(kBlank)) folder = GetShortPath(folder);
    const QString joined = folder + name;
    // For example, the stem of "report2024.txt" takes 10 bytes, more than 8, so the whole path
    // goes through GetShortPath.
    if (name.contains(kBlank) || codePage.byteLength(GetPathWithoutExtension(name)) > 8 ||
        codePage.byteLength(GetExtensionPart(name)) > 3) {
        return GetShortPath(joined);
    }
    return joined;
}

QString InputPath(const PanelValues& panel) {
    return panel.inputText == panel.clipboardLabel ? panel.tempFile : panel.inputText;
}

Command BuildCommand(const PanelValues& panel, const SwitchTables& tables,
                     const platform::AnsiCodePage& codePage) {
    Command out;
    out.line = CommandPath(InputPath(panel), codePage);

    if (!panel.outputFolder.isEmpty()) {
        QString f = panel.outputFolder;
        if (f.contains(kBlank)) f = GetShortPath(f);
        out.line += QStringLiteral(" /f=") + f;
        out.folder = f;
    } else {
        // The box's own text: the clipboard placeholder gives no folder.
        out.folder = GetFolderPart(panel.inputText);
    }

    if (panel.create) {
        out.line += panel.escape ? QStringLiteral(" /e") : QStringLiteral(" /n");
        if (!panel.titleLine.isEmpty()) out.line += QStringLiteral(" /t") + panel.titleLine;
        // The range test guards the table: -1, no button selected, adds no switch.
        if (panel.os >= 0 && panel.os < 6) out.line += tables.os[panel.os];
        if (panel.code >= 0 && panel.code < 4) out.line += tables.code[panel.code];
        if (panel.appendFile && !panel.appendText.isEmpty()) {
            // Replaces the folder chosen above, since the output now goes to the append file; a
            // /f= already written stays in the line.
            out.folder = GetFolderPart(panel.appendText);
            out.line += QStringLiteral(" /YA ") + CommandPath(panel.appendText, codePage);
        }
        return out;
    }

    if (panel.sameFile >= 0 && panel.sameFile < 3) out.line += tables.sameFile[panel.sameFile];
    if (panel.decodeFile && !panel.decodeText.isEmpty()) {
        // Empty pieces are skipped, so "a;;b" gives " /Y a /Y b".
        const QStringList pieces = (panel.decodeText + QLatin1Char(';')).split(QLatin1Char(';'));
        for (const QString& piece : pieces) {
            if (!piece.isEmpty()) out.line += QStringLiteral(" /Y ") + piece;
        }
    }
    return out;
}

}  // namespace library
