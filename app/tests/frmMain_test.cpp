// The main window offscreen: start state, both modes, panel events, the resize rule.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/frmMain.h"
#include "platform/testing/MainFormHarness.h"

using platform::testing::MainFormHarness;

TEST(frmMainStart, OpensInCreateMode) {
    MainFormHarness h;
    frmMain& f = h.form();
    ASSERT_TRUE(h.loaded());
    if (qEnvironmentVariableIsSet("TSUMUGI_GRAB")) f.grab().save(qEnvironmentVariable("TSUMUGI_GRAB"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Tsumugi"));
    EXPECT_TRUE(f.optSyori[0]->isChecked());
}
