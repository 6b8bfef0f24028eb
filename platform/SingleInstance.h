#pragma once
// One running instance per user: a lock file in the user's runtime folder. A
// lock left behind by a process that died (killed, crashed) is taken over.
#include <QString>

#include <memory>

class QLockFile;

namespace platform {

class SingleInstance {
public:
    virtual ~SingleInstance() = default;
    // Takes the instance lock for the rest of the process's life. True when
    // another live instance holds it already (nothing is taken then).
    virtual bool anotherIsRunning() = 0;
};

SingleInstance& singleInstance();
void setSingleInstance(SingleInstance* replacement);  // not owned; nullptr = the lock file

class LockFileInstance : public SingleInstance {
public:
    // lockPath empty: "tsumugi.lock" in the runtime folder ($XDG_RUNTIME_DIR).
    explicit LockFileInstance(QString lockPath = {});
    ~LockFileInstance() override;
    bool anotherIsRunning() override;
    const QString& lockPath() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace platform
