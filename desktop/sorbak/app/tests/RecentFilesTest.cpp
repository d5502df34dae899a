#include "RecentFiles.h"
#include "AppDelegate.h"
#include "DesktopRecentFiles.h"
#include "DocumentWindow.h"
#include "FakeContent.h"
#include "FilePath.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(TestEnvironment::settingsFile()); }

    QByteArray write(const QByteArray& name) {
        const QByteArray path = QFile::encodeName(dir.path()) + "/" + name;
        // Through the descriptor, so that a name that is not UTF-8 is made byte for byte.
        FILE* f = ::fopen(path.constData(), "w");
        if (f) {
            ::fputs("# Başlık\n", f);
            ::fclose(f);
        }
        return path;
    }

    void storeRaw(const QVariant& value) {
        QSettings(TestEnvironment::settingsFile(), QSettings::NativeFormat)
            .setValue(QLatin1String(RecentFiles::key), value);
    }

    AppDelegate::Options options() {
        AppDelegate::Options o;
        o.makeContent = [this] { return std::make_unique<FakeContent>(&log); };
        o.settingsFile = TestEnvironment::settingsFile();
        o.trayAvailable = true;
        o.telemetry = false;
        o.appDir = dir.filePath("installed");
        o.programDir = dir.filePath("elsewhere/bin");
        o.configHome = TestEnvironment::configHome();
        o.desktopRecentFile = xbel();
        o.alert = [](const QString&, const QString&) {};
        o.quit = [] {};
        return o;
    }

    QString xbel() const { return dir.filePath("recently-used.xbel"); }

    // What the menu shows when it opens: titles, "-" for a separator, disabled items in [].
    static QStringList openMenu(QMenu* menu) {
        emit menu->aboutToShow();
        QStringList titles;
        for (QAction* action : menu->actions()) {
            const QString title = action->isSeparator() ? "-" : action->text();
            titles.append(action->isEnabled() ? title : "[" + title + "]");
        }
        return titles;
    }

    QTemporaryDir dir;
    FakeContent::Log log;
};

TEST_F(RecentFilesTest, NewestFirstWithoutRepeatsAndAtMostTen) {
    RecentFiles recent(TestEnvironment::settingsFile());
    EXPECT_TRUE(recent.paths().isEmpty());
    for (int i = 0; i < 12; ++i)
        recent.add("/d/" + QByteArray::number(i) + ".md");
    recent.add("/d/5.md");
    const QList<QByteArray> expected = {"/d/5.md", "/d/11.md", "/d/10.md", "/d/9.md", "/d/8.md",
                                        "/d/7.md", "/d/6.md",  "/d/4.md",  "/d/3.md", "/d/2.md"};
    EXPECT_EQ(recent.paths(), expected);
    // Another instance over the same file, as after a restart.
    EXPECT_EQ(RecentFiles(TestEnvironment::settingsFile()).paths(), expected);
}

TEST_F(RecentFilesTest, PathsKeepEveryByte) {
    const QList<QByteArray> paths = {"/d/k\xFFz.md", "/d/a b%20c#?.md", "/d/ünlü.md",
                                     "/d/line\nbreak.md"};
    RecentFiles recent(TestEnvironment::settingsFile());
    for (auto it = paths.rbegin(); it != paths.rend(); ++it)
        recent.add(*it);
    EXPECT_EQ(RecentFiles(TestEnvironment::settingsFile()).paths(), paths);
}

TEST_F(RecentFilesTest, MalformedValuesReadAsEmptyOrAreSkipped) {
    const QList<std::pair<QVariant, QList<QByteArray>>> cases = {
        {QVariant(42), {}},
        {QVariant(QVariantMap{{"a", 1}}), {}},
        {QVariant(QString("file:///d/one.md")), {"/d/one.md"}},
        {QVariant(QStringList{"https://example.org/x.md", "not a url", "file:relative.md",
                              "file:///d/kept.md", "file:///d/kept.md", ""}),
         {"/d/kept.md"}},
    };
    for (const auto& [value, expected] : cases) {
        storeRaw(value);
        EXPECT_EQ(RecentFiles(TestEnvironment::settingsFile()).paths(), expected)
            << value.toString().toStdString();
    }
}

TEST_F(RecentFilesTest, ExistingDropsAndForgetsDeletedFiles) {
    const QByteArray kept = write("kept.md");
    const QByteArray gone = write("gone.md");
    RecentFiles recent(TestEnvironment::settingsFile());
    recent.add(kept);
    recent.add(gone);
    ASSERT_TRUE(QFile::remove(QFile::decodeName(gone)));
    EXPECT_EQ(recent.existing(), QList<QByteArray>{kept});
    EXPECT_EQ(recent.paths(), QList<QByteArray>{kept});
}

TEST_F(RecentFilesTest, MenuListsOpenedFilesAcrossARestartAndOpensThem) {
    const QByteArray a = write("a.md");
    const QByteArray b = write("k\xFFz.md");
    const QByteArray c = write("c.md");
    {
        AppDelegate delegate(options());
        delegate.open(a);
        delegate.open(b);
        delegate.open(c);
        // Opening one again moves it to the top.
        delegate.open(a);
    }
    ASSERT_TRUE(QFile::remove(QFile::decodeName(c)));

    AppDelegate delegate(options());
    const QByteArray d = write("d.md");
    delegate.open(d);
    QMenu* menu = delegate.window(d)->menu().recent;
    EXPECT_EQ(openMenu(menu), QStringList({QString::fromUtf8(d), QString::fromUtf8(a),
                                           QString::fromUtf8(b), "-", "Listeyi Temizle"}));

    // Choosing an entry opens that file by its bytes.
    menu->actions().at(2)->trigger();
    ASSERT_NE(delegate.window(b), nullptr);
    EXPECT_EQ(log.lastData, "# Başlık\n");
    EXPECT_EQ(RecentFiles(TestEnvironment::settingsFile()).paths().first(), b);

    menu->actions().last()->trigger();
    EXPECT_EQ(openMenu(menu), QStringList({"[Listeyi Temizle]"}));
    EXPECT_TRUE(RecentFiles(TestEnvironment::settingsFile()).paths().isEmpty());
}

TEST_F(RecentFilesTest, OpeningAddsToTheDesktopListKeepingOtherEntries) {
    {
        QFile file(xbel());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///elsewhere/photo.png" added="2026-01-01T00:00:00Z"
            modified="2026-01-01T00:00:00Z" visited="2026-01-01T00:00:00Z">
    <info><metadata owner="http://freedesktop.org">
      <mime:mime-type type="image/png"/>
      <bookmark:applications>
        <bookmark:application name="Viewer" exec="viewer %u"
                              modified="2026-01-01T00:00:00Z" count="1"/>
      </bookmark:applications>
    </metadata></info>
  </bookmark>
</xbel>
)");
    }
    const QByteArray a = write("ö a.md");
    AppDelegate delegate(options());
    delegate.open(a);
    delegate.open(a);

    QFile file(xbel());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("href=\"file:///elsewhere/photo.png\"")) << text.constData();
    const QByteArray href = "href=\"" + FilePath::toUrl(a).toEncoded() + "\"";
    EXPECT_TRUE(text.contains(href)) << href.constData() << "\n" << text.constData();
    EXPECT_TRUE(text.contains("type=\"text/markdown\"")) << text.constData();
    EXPECT_TRUE(text.contains("name=\"Sorbak\"")) << text.constData();
    EXPECT_TRUE(text.contains("count=\"2\"")) << text.constData();
}

TEST_F(RecentFilesTest, DesktopListThatIsDamagedIsStartedAfreshAndAnUnwritableOneFails) {
    {
        QFile file(xbel());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<xbel><bookmark");
    }
    EXPECT_TRUE(DesktopRecentFiles::add(xbel(), write("a.md")));
    QFile file(xbel());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("a.md"));

    EXPECT_FALSE(
        DesktopRecentFiles::add(dir.filePath("missing/dir/recently-used.xbel"), write("b.md")));
}

} // namespace
