#include "platform/SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace platform {

namespace {
SingleInstance* gInstalled = nullptr;

QString defaultLockPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("tsumugi.lock"));
}
}  // namespace

LockFileInstance::LockFileInstance(QString lockPath)
    : path_(lockPath.isEmpty() ? defaultLockPath() : std::move(lockPath)) {}

LockFileInstance::~LockFileInstance() = default;

bool LockFileInstance::anotherIsRunning() {
    if (lock_ && lock_->isLocked()) return false;
    lock_ = std::make_unique<QLockFile>(path_);
    // No age limit: a lock is stale only when its process is gone, which
    // QLockFile finds out from the process id and program name it holds.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return false;
    if (lock_->error() == QLockFile::LockFailedError) return true;
    // The lock could not even be attempted (unwritable runtime folder): do not
    // keep the user from working.
    return false;
}

SingleInstance& singleInstance() {
    static LockFileInstance real;
    return gInstalled ? *gInstalled : real;
}

void setSingleInstance(SingleInstance* replacement) { gInstalled = replacement; }

}  // namespace platform
