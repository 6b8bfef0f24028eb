#pragma once
// The clipboard, plain text only. Every access of the program goes through
// clipboard(), so tests can script what other programs left there.
#include <QString>

namespace platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // True when the clipboard holds something in text form (an empty text counts).
    virtual bool hasText() const = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    virtual void clear() = 0;
};

// The clipboard in force: the system's unless a test installed its own.
Clipboard& clipboard();
void setClipboard(Clipboard* replacement);  // not owned; nullptr = the system's

class QtClipboard : public Clipboard {
public:
    bool hasText() const override;
    QString text() const override;
    void setText(const QString& text) override;
    void clear() override;
};

}  // namespace platform
