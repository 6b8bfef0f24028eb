// Every chooser of the program opened for real (the Qt dialogs, not scripted)
// and closed through its widgets, in a home folder of the test's own: each
// starts where the program tells it, and the home folder is left as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <functional>

#include "app/testing/MainFormHarness.h"
#include "app/testing/MainFormView.h"
#include "platform/testing/ScopedEnvironment.h"
#include "shortcut/frmShortcut.h"

namespace {

// Every entry below a folder, hidden ones included, relative to it.
QStringList entriesBelow(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

// Acts once on the modal window of type T when it is up; the window's own
// event loop runs the timer meanwhile. Owned by the test, so it never fires
// into a later one.
template <class T>
class WhenOpen {
public:
    explicit WhenOpen(std::function<void(T*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!window || !window->isVisible()) return;
            timer_.stop();
            ++opened;
            act_(window);
            // Still open after the test's act: closed, so the test ends.
            const QPointer<T> left(window);
            QTimer::singleShot(2000, [left] {
                if (!left || !left->isVisible()) return;
                ADD_FAILURE() << "still open: " << left->windowTitle().toStdString();
                left->close();
            });
        });
        timer_.start(10);
    }
    int opened = 0;

private:
    std::function<void(T*)> act_;
    QTimer timer_;
};

// The Open button's accept (QFileDialog keeps its own override protected).
void open(QFileDialog* d) { static_cast<QDialog*>(d)->accept(); }

struct Opened {
    QString title;
    QString folder;  // the folder it showed first
};

// Closes a chooser: cancelled when `name` is empty, else with `name` typed
// into its name box (a user's selection goes there too) and opened.
std::function<void(QFileDialog*)> closeChooser(QList<Opened>* seen, const QString& name = {}) {
    return [seen, name](QFileDialog* d) {
        seen->append({d->windowTitle(), d->directory().absolutePath()});
        if (name.isEmpty()) {
            d->reject();
            return;
        }
        auto* box = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(box);
        box->setText(name);
        open(d);
    };
}

// Qt takes the user's settings folder from the environment once a process;
// a program started in the test's home would have it there. Put back at the end.
struct UserSettingsFolder {
    ~UserSettingsFolder() { followEnvironment(); }
    void followEnvironment() const {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, folder);
    }
};

// The temporary folder the choosers see, in the home folder so that whatever
// is left in it shows: a folder, or a file in its place, where nothing can
// be put aside.
class RealChoosers : public ::testing::TestWithParam<bool> {};

TEST_P(RealChoosers, EachOpenedAndClosedLeavesTheHomeFolderAsItWas) {
    const bool temporaryFolderThere = GetParam();
    const UserSettingsFolder settingsFolder;  // ends after the home
    platform::testing::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    const QString h = home.path();
    home.environment().set("XDG_CACHE_HOME", (h + QStringLiteral("/cache")).toUtf8());
    home.environment().set("XDG_STATE_HOME", (h + QStringLiteral("/state")).toUtf8());
    settingsFolder.followEnvironment();
    // Qt's file dialog keeps its state in this file unless kept from it.
    ASSERT_EQ(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName(),
              h + QStringLiteral("/config/QtProject.conf"));

    const QString docs = h + QStringLiteral("/docs");
    ASSERT_TRUE(QDir().mkpath(docs));
    for (const char* name : {"arc.lzh", "prog.exe"}) {
        QFile file(docs + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The start menu folder the shortcut maker's browser is rooted at: the
    // program makes it when missing, as a user's is there anyway.
    ASSERT_TRUE(QDir().mkpath(h + QStringLiteral("/data/applications")));
    const QString tmp = h + QStringLiteral("/tmp");
    if (temporaryFolderThere) {
        ASSERT_TRUE(QDir().mkpath(tmp));
    } else {
        QFile file(tmp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QStringList before = entriesBelow(h);

    QList<Opened> seen;
    {
        app::testing::MainFormHarness harness;
        app::testing::MainFormView& f = harness.form();
        home.environment().set("TMPDIR", tmp.toUtf8());

        f.txtInputFile->setText(docs + QStringLiteral("/arc.lzh"));
        {
            WhenOpen<QFileDialog> chooser(closeChooser(&seen, QStringLiteral("prog.exe")));
            f.cmdBrowseFile->click();
            EXPECT_EQ(chooser.opened, 1);
        }
        EXPECT_EQ(f.txtInputFile->text(), docs + QStringLiteral("/prog.exe"));

        f.chkAppendFile->setChecked(true);
        {
            WhenOpen<QFileDialog> chooser(closeChooser(&seen));
            f.cmdAppendFile->click();
            EXPECT_EQ(chooser.opened, 1);
        }
        EXPECT_TRUE(f.txtAppendFile->text().isEmpty());

        // The input's folder, shown selected in its parent: taken as it is.
        {
            WhenOpen<QFileDialog> chooser([&](QFileDialog* d) {
                seen.append({d->windowTitle(), d->directory().absolutePath()});
                EXPECT_EQ(d->selectedFiles(), QStringList{docs});
                open(d);
            });
            f.cmdBrowseFolder->click();
            EXPECT_EQ(chooser.opened, 1);
        }
        EXPECT_EQ(f.txtOutputFolder->text(), docs);

        {
            WhenOpen<frmShortcut> maker([&](frmShortcut* s) {
                s->optShortcut[2]->click();
                {
                    WhenOpen<QFileDialog> chooser(closeChooser(&seen));
                    s->cmdShortcut[2]->click();
                    EXPECT_EQ(chooser.opened, 1);
                }
                s->optShortcut[3]->click();
                {
                    WhenOpen<QFileDialog> chooser([&](QFileDialog* d) {
                        d->setDirectory(h);
                        closeChooser(&seen, QStringLiteral("docs"))(d);
                    });
                    s->cmdShortcut[3]->click();
                    EXPECT_EQ(chooser.opened, 1);
                }
                EXPECT_EQ(s->txtShortcut[3]->text(), docs);
                s->cmdClose->click();
            });
            f.mnuToolSelection_Click(3);
            EXPECT_EQ(maker.opened, 1);
        }
    }  // the windows go

    ASSERT_EQ(seen.size(), 5);
    EXPECT_EQ(seen[0].title, QStringLiteral("「ISHを作成するファイル」を選択"));
    EXPECT_EQ(seen[0].folder, docs);
    EXPECT_EQ(seen[1].title, QStringLiteral("ISH形式追加先ファイルを選択"));
    EXPECT_EQ(seen[2].title, QStringLiteral("「作成先フォルダ（省略可）」を指定してください"));
    EXPECT_EQ(seen[2].folder, h);
    EXPECT_EQ(seen[3].title,
              QStringLiteral("ショートカットを作成するプログラムメニューを指定してください"));
    EXPECT_EQ(seen[3].folder, h + QStringLiteral("/data/applications"));
    EXPECT_EQ(seen[4].title, QStringLiteral("ショートカットを作成する任意のフォルダを指定してください"));

    auto listed = [](const QStringList& entries) { return entries.join(QLatin1Char('\n')).toStdString(); };
    EXPECT_EQ(listed(entriesBelow(h)), listed(before));
}

INSTANTIATE_TEST_SUITE_P(TemporaryFolder, RealChoosers, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "AFolder" : "AFile";
                         });

}  // namespace
