#pragma once
// A clipboard of the test's own: holds a text or nothing, can refuse writes
// (as when another program holds the clipboard) and records every write.
#include <QString>
#include <QStringList>

#include <optional>

#include "platform/Clipboard.h"

namespace platform::testing {

class ScriptedClipboard : public Clipboard {
public:
    ScriptedClipboard();  // installs itself for its lifetime
    ~ScriptedClipboard() override;

    bool hasText() const override { return content_.has_value(); }
    QString text() const override { return content_.value_or(QString()); }
    void setText(const QString& text) override;
    void clear() override { content_.reset(); }

    // What other programs do: put a text there, or something that is no text.
    void put(const QString& text) { content_ = text; }
    void putNonText() { content_.reset(); }
    // While refusing, writes leave the clipboard as it is.
    void refuseWrites(bool refuse) { refuse_ = refuse; }
    const QStringList& writes() const { return writes_; }

private:
    std::optional<QString> content_;
    bool refuse_ = false;
    QStringList writes_;
};

}  // namespace platform::testing
