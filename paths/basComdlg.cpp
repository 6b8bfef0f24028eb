#include "paths/basComdlg.h"

#include "paths/basTsumugi.h"
#include "platform/Choosers.h"

namespace paths {

const QString kFilterF1 = QStringLiteral("LHA圧縮ﾌｧｲﾙ (*.lzh)|*.lzh|実行形式ﾌｧｲﾙ (*.exe)|*.exe|全てのﾌｧｲﾙ (*.*)|*.*|");
const QString kFilterF2 = QStringLiteral("実行形式ﾌｧｲﾙ (*.exe)|*.exe|LHA圧縮ﾌｧｲﾙ (*.lzh)|*.lzh|全てのﾌｧｲﾙ (*.*)|*.*|");
const QString kFilterF3 = QStringLiteral("全てのﾌｧｲﾙ (*.*)|*.*|LHA圧縮ﾌｧｲﾙ (*.lzh)|*.lzh|実行形式ﾌｧｲﾙ (*.exe)|*.exe|");
const QString kFilterF4 = QStringLiteral("LHA圧縮ﾌｧｲﾙ (*.lzh)|*.lzh|実行形式ﾌｧｲﾙ (*.exe)|*.exe|All Files (*.*)|*.*|");
const QString kFilterF5 =
    QStringLiteral("ISH形式ﾌｧｲﾙ (*.ish)|*.ish|ﾛｸﾞ/ﾃｷｽﾄﾌｧｲﾙ (*.log;*.txt)|*.log;*.txt|全てのﾌｧｲﾙ (*.*)|*.*|");
const QString kFilterF6 =
    QStringLiteral("ﾛｸﾞ/ﾃｷｽﾄﾌｧｲﾙ (*.log;*.txt)|*.log;*.txt|ISH形式ﾌｧｲﾙ (*.ish)|*.ish|全てのﾌｧｲﾙ (*.*)|*.*|");
const QString kFilterF7 =
    QStringLiteral("全てのﾌｧｲﾙ (*.*)|*.*|ISH形式ﾌｧｲﾙ (*.ish)|*.ish|ﾛｸﾞ/ﾃｷｽﾄﾌｧｲﾙ (*.log;*.txt)|*.log;*.txt|");
const QString kFilterAppendFile = QStringLiteral("ISH形式ﾌｧｲﾙ (*.ish)|*.ish|All Files (*.*)|*.*|");

QString ChooseInputFileFilter(bool createMode, const QString& inputText) {
    if (inputText.isEmpty()) return createMode ? kFilterF4 : kFilterF5;
    const QString ext = GetExtensionPart(inputText).toUpper();
    if (createMode) {
        if (ext == QLatin1String("LZH")) return kFilterF1;
        if (ext == QLatin1String("EXE")) return kFilterF2;
        return kFilterF3;
    }
    if (ext == QLatin1String("ISH")) return kFilterF5;
    if (ext == QLatin1String("LOG") || ext == QLatin1String("TXT")) return kFilterF6;
    return kFilterF7;
}

QString PrepareInitialFolder(QString folder) {
    // The root keeps its separator; any other folder loses a trailing one.
    if (folder.size() > 1 && folder.endsWith(PathSeparator())) folder.chop(1);
    return folder;
}

namespace {
// The "|"-separated list read as the dialog reads its NUL-separated one: pairs
// up to the first empty item.
QList<platform::FileFilter> parseFilter(const QString& filter) {
    QList<platform::FileFilter> out;
    const QStringList items = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
        if (items[i].isEmpty()) break;
        out.append({items[i], items[i + 1]});
    }
    return out;
}
}  // namespace

}  // namespace paths

using namespace paths;

QString ShowOpenFileDialog(QWidget* owner, QString initialFolder, QString filter, QString title,
                           const platform::AnsiCodePage& codePage) {
    platform::OpenFileRequest request;
    request.owner = owner;
    request.initialFolder = PrepareInitialFolder(initialFolder);
    request.filters = parseFilter(filter);
    request.title = title;
    const QString chosen = platform::choosers().openFile(request);
    if (chosen.isEmpty()) return {};
    // The path and its closing NUL must fit the buffer; a longer one fails the dialog.
    const QByteArray ansi = codePage.fromUnicode(chosen);
    if (ansi.size() + 1 > kOpenFileBufferBytes) return {};
    // A path the code page cannot hold would come back as another name.
    if (codePage.toUnicode(ansi) != chosen) return {};
    return chosen;
}
