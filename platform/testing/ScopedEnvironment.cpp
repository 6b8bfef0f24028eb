/*
 * Saves a variable's state before its first change and writes it back at destruction. set(),
 * unset() and the four changes of TemporaryHome all go through remember(), which must run before
 * the variable is touched.
 */
#include "platform/testing/ScopedEnvironment.h"

#include <QtGlobal>

#include <algorithm>

namespace platform::testing {

ScopedEnvironment::~ScopedEnvironment() {
    for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
        // The flag decides, not the value: a variable that was set but empty comes back empty
        // instead of vanishing.
        if (it->set) qputenv(it->name.constData(), it->value);
        else qunsetenv(it->name.constData());
    }
}

// Only the value from before the first change is kept.
void ScopedEnvironment::remember(const char* name) {
    if (std::any_of(saved_.cbegin(), saved_.cend(), [&](const Saved& s) { return s.name == name; })) return;
    saved_.append({QByteArray(name), qgetenv(name), qEnvironmentVariableIsSet(name)});
}

void ScopedEnvironment::set(const char* name, const QByteArray& value) {
    remember(name);
    qputenv(name, value);
}

void ScopedEnvironment::unset(const char* name) {
    remember(name);
    qunsetenv(name);
}

TemporaryHome::TemporaryHome(const QString& desktop) {
    // Without a folder no variable is changed, so check isValid() before relying on HOME.
    if (!dir_.isValid()) return;
    const QString home = dir_.path();
    env_.set("HOME", home.toUtf8());
    env_.set("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    env_.set("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    env_.set("XDG_DESKTOP_DIR", (home + QLatin1Char('/') + desktop).toUtf8());
}

}  // namespace platform::testing
