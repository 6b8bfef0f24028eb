// GTest main for the program's tests: real widgets, offscreen unless a display is asked for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A runtime folder of this process alone: the ISH library's busy lock and the
    // single-instance lock live there, so test processes running side by side
    // never see each other's calls as "busy".
    std::string runtime = QDir::tempPath().toStdString() + "/tsumugi-test-XXXXXX";
    const bool privateRuntime = mkdtemp(runtime.data()) != nullptr;
    if (privateRuntime) qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    // A settings folder of its own too: Qt's file dialog made by a test writes
    // its state there, not into the home of whoever runs the tests.
    if (privateRuntime) {
        const std::string config = runtime + "/config";
        if (QDir().mkpath(QString::fromStdString(config))) qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
    }

    int status;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    if (privateRuntime) QDir(QString::fromStdString(runtime)).removeRecursively();
    return status;
}
