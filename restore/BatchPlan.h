#pragma once
// The batch of files handed over on the command line or by a drop: what to do
// with each file, decided before anything runs.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace restore {

enum class PassedJob { Create = 1, Append = 2, Restore = 3 };

struct PassedFile {
    QString path;
    PassedJob job = PassedJob::Create;
};

struct PassedFilePlan {
    QList<PassedFile> files;  // in the order passed
    QString target;           // the ISH file the create job makes; empty without one
    QString folder;           // the folder of the first path, where everything lands
    QString commandFolder;    // the same as written into the command lines
};

// The paths of a passed-file text: each ends with one NUL; text after the
// last NUL is ignored.
QStringList SplitPassedFiles(const QString& text);

// Plans the paths. holdsIsh answers whether a file holds ISH data (one call
// per path, in order; what it raises goes to the caller). A file with ISH data
// is restored; the first file without is made into a new ISH file in the
// batch folder, and every later file without is appended to that one, so an
// append always has its target.
PassedFilePlan PlanPassedFiles(const QStringList& paths,
                               const std::function<bool(const QString&)>& holdsIsh,
                               const std::function<QString(const QString&)>& shortPath);

// The plan lines for the question: CR LF + "(n) name" + TAB + job text, each.
QString PassedFilePlanLines(const PassedFilePlan& plan);

struct PassedFileSwitches {
    QString sameFileAsk;  // " /q"
    QString osMsDos;      // " /m"
    QString code7Bit;     // " /s7"
};

// The command line of one planned file. commandPath gives the form a path is
// written in; the append target goes through it too.
QString PassedFileCommandLine(const PassedFilePlan& plan, int index,
                              const std::function<QString(const QString&)>& commandPath,
                              const PassedFileSwitches& switches);

}  // namespace restore
