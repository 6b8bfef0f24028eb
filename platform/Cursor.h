#pragma once
// The mouse pointer: the hourglass while the library or a wait runs, the default
// pointer again afterwards. Not nested: one call of showDefault ends any wait.
namespace platform {

class Cursor {
public:
    virtual ~Cursor() = default;
    virtual void showWait() = 0;
    virtual void showDefault() = 0;
};

Cursor& cursor();
void setCursor(Cursor* replacement);  // not owned; nullptr = the Qt pointer

// Shows the wait pointer for a scope and the default one when it ends, also on a throw.
class WaitCursor {
public:
    WaitCursor() { cursor().showWait(); }
    ~WaitCursor() { cursor().showDefault(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

class QtCursor : public Cursor {
public:
    void showWait() override;
    void showDefault() override;

private:
    bool waiting_ = false;
};

}  // namespace platform
