#include "platform/ProgramFile.h"

#include <QCoreApplication>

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

}  // namespace platform
