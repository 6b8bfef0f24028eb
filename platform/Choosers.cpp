#include "platform/Choosers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace platform {

namespace {
Choosers* gInstalled = nullptr;

QString cleanFolder(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// QFileDialog reads its state (recent folders, the last folder, the sidebar,
// the view) from QSettings(UserScope, "QtProject") when it is made, and writes
// it back when it goes, in its destructor, whatever it was told: nothing in
// its interface turns that off. The program keeps nothing between runs, so
// for a dialog's life the user's settings folder is a folder of the dialog's
// own, removed after it: each chooser starts from what its caller gives it and
// leaves no file behind. Should no such folder be made, one below /dev/null
// stands in; no one can make that, so the dialog's save fails and writes nothing.
// Declared before the dialog, so that it ends after it.
class DialogStateAside {
public:
    DialogStateAside() { setUserSettingsFolder(own_.isValid() ? own_.path() : QStringLiteral("/dev/null/tsumugi")); }
    ~DialogStateAside() {
        setUserSettingsFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    DialogStateAside(const DialogStateAside&) = delete;
    DialogStateAside& operator=(const DialogStateAside&) = delete;

private:
    static void setUserSettingsFolder(const QString& folder) {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, folder);
    }
    QTemporaryDir own_;
};

// Qt's own dialog, not the desktop's: a desktop's keeps recent files and its
// own state in the home folder, and knows nothing of a rooted browser.
void useQtDialog(QFileDialog& dialog) { dialog.setOption(QFileDialog::DontUseNativeDialog); }
}  // namespace

Choosers& choosers() {
    static QtChoosers qtChoosers;
    return gInstalled ? *gInstalled : qtChoosers;
}

void setChoosers(Choosers* replacement) { gInstalled = replacement; }

QStringList qtNameFilters(const QList<FileFilter>& filters) {
    // Qt reads the patterns from the last "(...)" of a filter and splits them at
    // blanks, so "*.log;*.txt" has to become "*.log *.txt". A description that
    // already ends in its own pattern list gets the Qt form in its place.
    QStringList out;
    for (const FileFilter& f : filters) {
        QStringList patterns = f.patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) p = p.trimmed();
        const QString qtList = QStringLiteral("(") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
        const QString ownList = QStringLiteral("(") + f.patterns + QStringLiteral(")");
        QString description = f.description;
        if (description.endsWith(ownList)) description.chop(ownList.size());
        description = description.trimmed();
        out << (description.isEmpty() ? qtList : description + QLatin1Char(' ') + qtList);
    }
    return out;
}

void configureOpenFileDialog(QFileDialog& dialog, const OpenFileRequest& request) {
    useQtDialog(dialog);
    dialog.setWindowTitle(request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The name of a file that does not exist yet is taken too (a new append
    // file); the callers check what they get.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.initialFolder.isEmpty()) dialog.setDirectory(request.initialFolder);
    const QStringList filters = qtNameFilters(request.filters);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
    }
}

bool isInsideFolder(const QString& path, const QString& root) {
    const QString p = cleanFolder(path);
    const QString r = cleanFolder(root);
    if (p == r) return true;
    return p.startsWith(r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/'));
}

void configureFolderDialog(QFileDialog& dialog, const FolderRequest& request) {
    useQtDialog(dialog);
    dialog.setWindowTitle(request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!request.rootFolder.isEmpty()) {
        dialog.setDirectory(request.rootFolder);
        dialog.setSidebarUrls({QUrl::fromLocalFile(request.rootFolder)});
    }
    const QFileInfo start(request.startFolder);
    if (request.startFolder.isEmpty() || !start.isDir()) return;
    if (!request.rootFolder.isEmpty() && !isInsideFolder(request.startFolder, request.rootFolder)) return;
    // The start folder is shown as an entry of its parent, selected.
    const QString folder = cleanFolder(request.startFolder);
    const QFileInfo clean(folder);
    if (clean.isRoot()) {
        dialog.setDirectory(folder);
        return;
    }
    dialog.setDirectory(clean.absolutePath());
    dialog.selectFile(clean.fileName());
}

QString QtChoosers::openFile(const OpenFileRequest& request) {
    const DialogStateAside aside;
    QFileDialog dialog(request.owner);
    configureOpenFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

QString QtChoosers::browseFolder(const FolderRequest& request) {
    const DialogStateAside aside;
    QFileDialog dialog(request.owner);
    configureFolderDialog(dialog, request);
    if (!request.rootFolder.isEmpty()) {
        // The tree is rooted: browsing above the root goes back to it.
        const QString root = request.rootFolder;
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog, root](const QString& dir) {
            if (!isInsideFolder(dir, root)) dialog.setDirectory(root);
        });
    }
    if (dialog.exec() != QDialog::Accepted) return {};
    const QString chosen = dialog.selectedFiles().value(0);
    if (chosen.isEmpty()) return {};
    if (!request.rootFolder.isEmpty() && !isInsideFolder(chosen, request.rootFolder)) return {};
    return QDir::cleanPath(chosen);
}

}  // namespace platform
