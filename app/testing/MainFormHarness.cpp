/*
 * Builds the main window on the scripted platform, loads and shows it if asked, and takes it down
 * again. The scripted values are set before the window is constructed, so Form_Load already meets
 * them.
 */
#include "app/testing/MainFormHarness.h"

#include <QApplication>
#include <QTest>

#include "app/testing/MainFormView.h"

namespace app::testing {

MainFormHarness::MainFormHarness() : MainFormHarness(Options{}) {}

MainFormHarness::MainFormHarness(const Options& options) {
    temp.setReported(tempDir_.path() + QLatin1Char('/'));
    instance.otherRunning = options.otherInstanceRunning;
    arguments.text = options.arguments;
    form_ = std::make_unique<MainFormView>();
    if (options.load) load(options.show);
}

MainFormHarness::~MainFormHarness() {
    // Reset here, not left to the members, so that events its destruction queues run while the
    // scripted pieces still exist.
    form_.reset();
    QApplication::processEvents();
}

bool MainFormHarness::load(bool showWindow) {
    // Later calls repeat the first answer and ignore showWindow.
    if (loadRan_) return loaded_;
    loadRan_ = true;
    loaded_ = form_->Form_Load();
    if (loaded_ && showWindow) show();
    return loaded_;
}

void MainFormHarness::show() {
    form_->show();
    form_->activateWindow();
    (void)QTest::qWaitForWindowExposed(form_.get());
    (void)QTest::qWaitForWindowActive(form_.get());
    QApplication::processEvents();
}

}  // namespace app::testing
