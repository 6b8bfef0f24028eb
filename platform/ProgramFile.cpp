/*
 * Gives the path of the running program's file, which a path set beforehand replaces, and judges
 * from the folders around a given path whether that copy is installed.
 */
#include "platform/ProgramFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {
QString& overridden() {
    static QString path;
    return path;
}
}  // namespace

QString programFilePath() {
    return overridden().isEmpty() ? QCoreApplication::applicationFilePath() : overridden();
}

void setProgramFilePath(const QString& path) { overridden() = path; }

bool programIsInstalled(const QString& programPath) {
    const QFileInfo program(programPath);
    // For /usr/bin/prog this looks in /usr/bin/../share/applications; a bin folder without the
    // menu entry does not count.
    return program.absoluteDir().dirName() == QStringLiteral("bin") &&
           QFileInfo::exists(program.absolutePath() + QStringLiteral("/../share/applications/") + kDesktopId +
                             QStringLiteral(".desktop"));
}

}  // namespace platform
