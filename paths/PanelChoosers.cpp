/*
 * Turns the panel's texts into the start folder, filter and title of the open-file and folder
 * dialogs and returns what those give back. Nothing is written to the panel, so the caller must
 * test for an empty answer before replacing a box's text.
 */
#include "paths/PanelChoosers.h"

#include "paths/basComdlg.h"
#include "paths/basFoldTree.h"
#include "paths/basTsumugi.h"

namespace paths {

QString PanelChoosers::ChooseInputFile(const ChooserPanel& panel) const {
    const QString folder = panel.inputText.isEmpty() ? QString() : GetFolderPart(panel.inputText);
    const QString filter = ChooseInputFileFilter(panel.createMode, panel.inputText);
    const QString title = QStringLiteral("「") + panel.inputCaption + QStringLiteral("」を選択");
    return ShowOpenFileDialog(owner_, folder, filter, title);
}

QString PanelChoosers::ChooseAppendFile() const {
    return ShowOpenFileDialog(owner_, QString(), kFilterAppendFile, QStringLiteral("ISH形式追加先ファイルを選択"));
}

QString PanelChoosers::ChooseOutputFolder(const ChooserPanel& panel) const {
    QString start;
    // An output folder already typed wins and is passed on as it is; the input's folder is only
    // the fallback.
    if (!panel.outputText.isEmpty()) {
        start = panel.outputText;
    } else if (!panel.inputText.isEmpty()) {
        // "/data/a.txt" gives "/data/" and then "/data", while "/a.txt" gives "/" and stays so.
        start = GetFolderPart(panel.inputText);
        // No length test here, but the root keeps its separator.
        if (start.size() > 1 && start.endsWith(PathSeparator())) start.chop(1);
    }
    const QString title = QStringLiteral("「") + panel.outputCaption + QStringLiteral("」を指定してください");
    return BrowseForFolder(owner_, start, title);
}

QString PanelChoosers::AppendFileName(const QString& typed) {
    if (!typed.isEmpty() && GetExtensionPart(typed).isEmpty()) return typed + QStringLiteral(".ish");
    return typed;
}

}  // namespace paths
