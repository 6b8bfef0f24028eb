#pragma once
// The main window under test, with the whole platform scripted.
//
//   app::testing::MainFormHarness h;          // constructs, loads, shows
//   h.form().optSyori[1]->click();                 // drive the real widgets (MainFormView)
//   EXPECT_EQ(h.boxes.last().title, ...);          // what message boxes showed
//   h.boxes.answer(platform::MsgResult::No);       // script the next answer
//
// Installed for the harness's lifetime, in this order: ScriptedMessageBoxes
// (boxes), RecordingCursor (cursor), ScriptedScreen (screen: 1280 × 1024 at
// 96 dpi, 15 twips a pixel), ScriptedTempFolder (temp: a fresh QTemporaryDir,
// reported with its trailing "/", so mTempFile = tempDir() + "/~Tsumugi.tmp"),
// ScriptedSingleInstance (instance: no other instance), ScriptedArguments
// (arguments: empty). Then the window is constructed and, unless Options say
// otherwise, Form_Load runs (result in loaded()) and the window is shown and
// activated, so focus moves work.
//
// To change what start-up sees, pass Options (another instance, argument
// text, no load / no show) or set the scripted pieces before calling load().
// Other scripted services (clipboard, choosers, the ISH library) are
// installed by the test itself before constructing the harness.
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "platform/testing/ScriptedMessageBoxes.h"
#include "platform/testing/ScriptedPlatform.h"

namespace app::testing {

class MainFormView;

using platform::testing::RecordingCursor;
using platform::testing::ScriptedArguments;
using platform::testing::ScriptedMessageBoxes;
using platform::testing::ScriptedScreen;
using platform::testing::ScriptedSingleInstance;
using platform::testing::ScriptedTempFolder;

class MainFormHarness {
public:
    struct Options {
        bool otherInstanceRunning = false;
        QString arguments;
        bool load = true;  // run Form_Load in the constructor
        bool show = true;  // show the window when Form_Load answered true
    };

    MainFormHarness();
    explicit MainFormHarness(const Options& options);
    ~MainFormHarness();
    MainFormHarness(const MainFormHarness&) = delete;
    MainFormHarness& operator=(const MainFormHarness&) = delete;

    MainFormView& form() { return *form_; }
    // Runs Form_Load (once) and shows the window if it answered true.
    bool load(bool show = true);
    bool loaded() const { return loaded_; }
    // Shows and activates the window, waiting until it is exposed.
    void show();

    QString tempDir() const { return tempDir_.path(); }

    ScriptedMessageBoxes boxes;
    RecordingCursor cursor;
    ScriptedScreen screen;
    ScriptedTempFolder temp;
    ScriptedSingleInstance instance;
    ScriptedArguments arguments;

private:
    QTemporaryDir tempDir_;
    std::unique_ptr<MainFormView> form_;
    bool loadRan_ = false;
    bool loaded_ = false;
};

}  // namespace app::testing
