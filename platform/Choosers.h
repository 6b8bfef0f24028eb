#pragma once
// The open-file dialog and the folder browser. Every chooser of the program
// goes through choosers(), so tests can script the answers and read back what
// was asked. The rules around them (filters, buffer sizes, start selection)
// live with their callers; these only show the dialog.
#include <QList>
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace platform {

// One description and pattern pair of a filter; patterns as written, ";" between them.
struct FileFilter {
    QString description;
    QString patterns;
};

struct OpenFileRequest {
    QWidget* owner = nullptr;
    QString initialFolder;   // empty: the dialog's own choice
    QList<FileFilter> filters;  // the first one is in force
    QString title;
};

struct FolderRequest {
    QWidget* owner = nullptr;
    QString title;
    QString startFolder;  // shown selected; empty or not a folder: no selection
    QString rootFolder;   // the top of what can be browsed; empty: the whole file system
};

class Choosers {
public:
    virtual ~Choosers() = default;
    // The chosen file's full path; empty on cancel.
    virtual QString openFile(const OpenFileRequest& request) = 0;
    // The chosen folder's path; empty on cancel.
    virtual QString browseFolder(const FolderRequest& request) = 0;
};

Choosers& choosers();
void setChoosers(Choosers* replacement);  // not owned; nullptr = the Qt dialogs

// The Qt name filters of a filter list: "description (pattern pattern)".
QStringList qtNameFilters(const QList<FileFilter>& filters);
// Sets up a dialog for a request without showing it (kept apart so it can be checked).
void configureOpenFileDialog(QFileDialog& dialog, const OpenFileRequest& request);
void configureFolderDialog(QFileDialog& dialog, const FolderRequest& request);
// True when `path` is `root` or lies below it.
bool isInsideFolder(const QString& path, const QString& root);

class QtChoosers : public Choosers {
public:
    QString openFile(const OpenFileRequest& request) override;
    QString browseFolder(const FolderRequest& request) override;
};

}  // namespace platform
