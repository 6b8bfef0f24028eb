#pragma once
// Test doubles of the start-up services: screen, temporary folder, single
// instance and argument text. Each installs itself for its lifetime.
#include <QSize>
#include <QString>

#include "platform/ProcessArguments.h"
#include "platform/Screen.h"
#include "platform/SingleInstance.h"
#include "platform/TempFolder.h"

namespace platform::testing {

// A screen of a given size and DPI (by default 1280 × 1024 at 96 dpi: 15 twips a pixel).
class ScriptedScreen : public Screen {
public:
    explicit ScriptedScreen(double dpi = 96.0, QSize pixels = QSize(1280, 1024));
    ~ScriptedScreen() override;
    double logicalDpiX() const override { return dpi_; }
    double logicalDpiY() const override { return dpi_; }
    QSize sizePixels() const override { return pixels_; }

private:
    double dpi_;
    QSize pixels_;
};

// A temporary folder reported exactly as set (empty = the call fails), so the
// rules that fix up what GetTempPathA gives can be tested.
class ScriptedTempFolder : public TempFolder {
public:
    explicit ScriptedTempFolder(QString reported = {});
    ~ScriptedTempFolder() override;
    QString folder() const override { return reported_; }
    void setReported(const QString& reported) { reported_ = reported; }

private:
    QString reported_;
};

// Answers whether another instance runs; counts the questions.
class ScriptedSingleInstance : public SingleInstance {
public:
    explicit ScriptedSingleInstance(bool otherRunning = false);
    ~ScriptedSingleInstance() override;
    bool anotherIsRunning() override { ++asked; return otherRunning; }
    bool otherRunning;
    int asked = 0;
};

// The argument text the program sees; counts the reads.
class ScriptedArguments : public ProcessArguments {
public:
    explicit ScriptedArguments(QString text = {});
    ~ScriptedArguments() override;
    QString argumentText() const override { ++reads; return text; }
    QString text;
    mutable int reads = 0;
};

}  // namespace platform::testing
