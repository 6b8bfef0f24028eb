#pragma once
// Environment variables changed for a scope, and a home folder of the test's
// own built on it: each variable goes back to what it was (set or not) when
// the object ends.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace platform::testing {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

    void set(const char* name, const QByteArray& value);
    void unset(const char* name);

private:
    void remember(const char* name);

    struct Saved {
        QByteArray name;
        QByteArray value;
        bool set;
    };
    QList<Saved> saved_;
};

// HOME, XDG_DATA_HOME (<home>/data), XDG_CONFIG_HOME (<home>/config) and
// XDG_DESKTOP_DIR (<home>/<desktop>) in a fresh temporary folder.
class TemporaryHome {
public:
    explicit TemporaryHome(const QString& desktop = QStringLiteral("Desktop"));
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    // Further changes, undone with the rest.
    ScopedEnvironment& environment() { return env_; }

private:
    QTemporaryDir dir_;
    ScopedEnvironment env_;  // after dir_: put back before the folder goes
};

}  // namespace platform::testing
