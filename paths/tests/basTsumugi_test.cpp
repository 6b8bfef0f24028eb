// Path helpers: splitting at the platform separator, short forms from the platform.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include "paths/basTsumugi.h"
#include "platform/AnsiCodec.h"
#include "platform/FileSystem.h"

namespace {

TEST(PathHelpers, SplitAtTheLastSeparatorAndTheLastDotBehindIt) {
    struct Row {
        QString path, folder, name, withoutExtension, extension;
    };
    const Row rows[] = {
        {"/data/memo.txt", "/data/", "memo.txt", "/data/memo", "txt"},
        {"memo.txt", "", "memo.txt", "memo", "txt"},
        {"/data.old/memo", "/data.old/", "memo", "/data.old/memo", ""},  // dot only in a folder
        {"/data/", "/data/", "", "/data/", ""},
        {"/", "/", "", "/", ""},  // the root keeps its separator
        {"archive.tar.gz", "", "archive.tar.gz", "archive.tar", "gz"},
        {".profile", "", ".profile", "", "profile"},
        {"memo.", "", "memo.", "memo", ""},
        {"C:memo.txt", "", "C:memo.txt", "C:memo", "txt"},  // a drive prefix means nothing
        // the other platform's separator is an ordinary character here
        {"C:\\data\\memo.txt", "", "C:\\data\\memo.txt", "C:\\data\\memo", "txt"},
        {"", "", "", "", ""},
        // 表 ends in the byte 0x5C in Shift-JIS; the helpers see characters, not bytes
        {"/データ/表\\示.txt", "/データ/", "表\\示.txt", "/データ/表\\示", "txt"},
        {"a/b.c/d.e.f", "a/b.c/", "d.e.f", "a/b.c/d.e", "f"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        EXPECT_EQ(GetFolderPart(r.path), r.folder);
        EXPECT_EQ(GetFileNamePart(r.path), r.name);
        EXPECT_EQ(GetPathWithoutExtension(r.path), r.withoutExtension);
        EXPECT_EQ(GetExtensionPart(r.path), r.extension);
        EXPECT_EQ(GetFolderPart(r.path) + GetFileNamePart(r.path), r.path);
    }
}

TEST(PathHelpers, ShortPathGivesTheArgumentBackWherePlatformHasNoShortForm) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("a long name.document"));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    for (const QString& p : {QString(), dir.filePath(QStringLiteral("missing file.txt")), existing,
                             dir.path() + QLatin1Char('/')}) {
        EXPECT_EQ(GetShortPath(p), p);
    }
}

// A platform that does have short names, for paths it knows.
class ShortNames : public platform::FileSystem {
public:
    QMap<QString, QString> forms;
    mutable QStringList asked;
    QString shortPathName(const QString& path) const override {
        asked << path;
        return forms.value(path, path);
    }
};

TEST(PathHelpers, ShortPathAsksThePlatform) {
    ShortNames names;
    names.forms[QStringLiteral("/My Documents/report-final.doc")] = QStringLiteral("/MYDOCU~1/REPORT~1.DOC");
    platform::setFileSystem(&names);
    EXPECT_EQ(GetShortPath(QStringLiteral("/My Documents/report-final.doc")),
              QStringLiteral("/MYDOCU~1/REPORT~1.DOC"));
    EXPECT_EQ(GetShortPath(QStringLiteral("/unknown path")), QStringLiteral("/unknown path"));
    platform::setFileSystem(nullptr);
    EXPECT_EQ(names.asked, (QStringList{"/My Documents/report-final.doc", "/unknown path"}));
}

}  // namespace
