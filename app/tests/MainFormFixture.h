#pragma once
// A loaded main window on the scripted platform, for the restore-side tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/testing/MainFormView.h"
#include "platform/testing/ScriptedClipboard.h"
#include "platform/testing/ScriptedMessageBoxes.h"
#include "platform/testing/ScriptedPlatform.h"
#include "restore/frmIshView.h"

class MainFormFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid() && tmp.isValid());
        tempFolder.setReported(tmp.path() + QStringLiteral("/"));
        form = std::make_unique<app::testing::MainFormView>();
        ASSERT_TRUE(form->Form_Load());
        form->show();
        boxes.clear();
    }
    void TearDown() override { form.reset(); }

    void toRestore() { form->mnuToolSelection_Click(1); }
    void toCreate() { form->mnuToolSelection_Click(0); }

    QString path(const QString& name) const { return dir.filePath(name); }
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }
    static QByteArray readFile(const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList titles() const {
        QStringList t;
        for (const auto& r : boxes.shown()) t << r.title;
        return t;
    }

    platform::testing::ScriptedScreen screen;
    platform::testing::ScriptedTempFolder tempFolder;
    platform::testing::ScriptedSingleInstance single;
    platform::testing::ScriptedArguments args;
    platform::testing::ScriptedMessageBoxes boxes;
    platform::testing::ScriptedClipboard clip;
    QTemporaryDir dir, tmp;
    std::unique_ptr<app::testing::MainFormView> form;
};

// Looks at the modal dialog once it is open, then acts on it (closes it by
// default). Owned by the test, so it never fires into a later one.
class ModalProbe {
public:
    explicit ModalProbe(std::function<void(frmIshView*)> act = {}) : act_(std::move(act)) {
        timer_.setSingleShot(true);
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* view = qobject_cast<frmIshView*>(QApplication::activeModalWidget());
            // Fired early (the list call before the dialog keeps the window
            // thread's events going): looks again a moment later.
            if (!view) {
                timer_.start(1);
                return;
            }
            ++opened;
            title = view->windowTitle();
            copyCaption = view->cmdCopy->text();
            closeCaption = view->cmdClose->text();
            copyVisible = view->cmdCopy->isVisible();
            readOnly = view->txtDetail->isReadOnly();
            text = view->detailText();
            size = view->size();
            if (act_) act_(view);
            if (view->isVisible()) view->reject();
        });
    }
    void arm() { timer_.start(); }

    int opened = 0;
    QString title, copyCaption, closeCaption, text;
    bool copyVisible = false, readOnly = false;
    QSize size;

private:
    std::function<void(frmIshView*)> act_;
    QTimer timer_;
};
