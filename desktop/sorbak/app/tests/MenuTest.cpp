#include "DocumentWindow.h"
#include "FakeContent.h"
#include "StatusMenu.h"
#include "Telemetry.h"
#include "TestEnvironment.h"
#include "UsageTracker.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct Item {
    QString menu;
    QString title;
    QKeySequence shortcut;
    int tag;
};

TEST(MainMenu, HasTheTitlesShortcutsAndFindTags) {
    FakeContent::Log log;
    DocumentWindow window(std::make_unique<FakeContent>(&log));
    const QList<Item> expected = {
        {"Sorbak", "Sorbak Hakkında", QKeySequence(), 0},
        {"Sorbak", "Sorbak'tan Çık", QKeySequence("Ctrl+Q"), 0},
        {"Dosya", "Aç…", QKeySequence("Ctrl+O"), 0},
        {"Dosya", "Son Açılanlar", QKeySequence(), 0},
        {"Dosya", "Kapat", QKeySequence("Ctrl+W"), 0},
        {"Düzen", "Kopyala", QKeySequence("Ctrl+C"), 0},
        {"Düzen", "Tümünü Seç", QKeySequence("Ctrl+A"), 0},
        {"Düzen", "Bul…", QKeySequence("Ctrl+F"), 1},
        {"Düzen", "Sonrakini Bul", QKeySequence("Ctrl+G"), 2},
        {"Düzen", "Öncekini Bul", QKeySequence("Shift+Ctrl+G"), 3},
        {"Pencere", "Küçült", QKeySequence("Ctrl+M"), 0},
    };
    QList<Item> actual;
    QStringList menus;
    for (QAction* top : window.menuBar()->actions()) {
        menus.append(top->text());
        for (QAction* item : top->menu()->actions())
            actual.append({top->text(), item->text(), item->shortcut(), item->data().toInt()});
    }
    EXPECT_EQ(menus, QStringList({"Sorbak", "Dosya", "Düzen", "Pencere"}));
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].menu, expected[i].menu);
        EXPECT_EQ(actual[i].title, expected[i].title);
        EXPECT_EQ(actual[i].shortcut, expected[i].shortcut) << expected[i].title.toStdString();
        EXPECT_EQ(actual[i].tag, expected[i].tag) << expected[i].title.toStdString();
    }
}

TEST(MainMenu, AboutShowsVersionLicenceAndLibraries) {
    FakeContent::Log log;
    DocumentWindow window(std::make_unique<FakeContent>(&log));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.menu().about->trigger();
    QPointer<QMessageBox> box = window.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), "Sorbak Hakkında");
    const QString text = box->text();
    EXPECT_TRUE(text.contains("Sorbak " SORBAK_VERSION)) << text.toStdString();
    EXPECT_TRUE(text.contains("Tüm hakları saklıdır.")) << text.toStdString();
    for (const char* library :
         {"Qt 6\\.", "ICU \\d+", "Graphviz \\d+", "libsodium \\d+", "libarchive \\d+"}) {
        EXPECT_TRUE(text.contains(QRegularExpression(library))) << library;
    }
    // The menu does not wait for the box; closing it frees it.
    box->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

TEST(MainMenu, ShortcutsReachTheDocumentOfTheirWindow) {
    FakeContent::Log log;
    DocumentWindow window(std::make_unique<FakeContent>(&log));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.content().widget()->clearFocus();
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(log.findActions, QList<int>({1, 2, 3}));

    window.menu().copy->trigger();
    window.menu().selectAll->trigger();
    EXPECT_EQ(log.copies, 1);
    EXPECT_EQ(log.selectAlls, 1);

    QSignalSpy closed(&window, &DocumentWindow::closed);
    window.menu().close->trigger();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.isVisible());
}

TEST(MainMenu, EditCommandsInAFocusedFieldStayInIt) {
    FakeContent::Log log;
    DocumentWindow window(std::make_unique<FakeContent>(&log));
    // A find field inside the document view, as the view's find bar has.
    auto* field = new QLineEdit(window.content().widget());
    field->setText("needle");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    window.menu().selectAll->trigger();
    EXPECT_EQ(field->selectedText(), "needle");
    EXPECT_EQ(log.selectAlls, 0);
}

class StatusMenuTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(TestEnvironment::settingsFile()); }
    QVariant stored() const {
        return QSettings(TestEnvironment::settingsFile(), QSettings::NativeFormat)
            .value(Telemetry::enabledKey);
    }
};

TEST_F(StatusMenuTest, ItemsInOrder) {
    StatusMenu status(nullptr, nullptr);
    QStringList titles;
    for (QAction* action : status.menu()->actions())
        titles.append(action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(titles, QStringList({"Markdown Aç…", "-", "Kullanım verisi gönder", "-",
                                   "Sorbak " SORBAK_VERSION, "-", "Sorbak'tan Çık"}));
    EXPECT_FALSE(status.menu()->actions()[4]->isEnabled());
    EXPECT_EQ(status.usageToggle()->data().toInt(), 1);
    EXPECT_EQ(status.usageToggle()->toolTip(),
              "Anonim kullanım istatistikleri (açık ekran, sürüm, platform). Kişisel veri veya "
              "içerik gönderilmez.");
}

TEST_F(StatusMenuTest, ToggleStoresTheOppositeAndShowsTheSetting) {
    Telemetry telemetry(TelemetryApp{}, TestEnvironment::settingsFile(), false);
    UsageTracker usage(
        telemetry, "/viewer", "Görüntüleyici", [] { return false; }, [] { return QString(); });
    StatusMenu status(&telemetry, &usage);

    status.willOpen();
    EXPECT_TRUE(status.usageToggle()->isChecked()) << "absent means on";
    EXPECT_EQ(usage.path(), "/menu");
    status.didClose();
    EXPECT_TRUE(usage.lastInteraction().has_value());

    status.usageToggle()->trigger();
    EXPECT_FALSE(status.usageToggle()->isChecked());
    EXPECT_EQ(stored().toBool(), false);
    status.usageToggle()->trigger();
    EXPECT_TRUE(status.usageToggle()->isChecked());
    EXPECT_EQ(stored().toBool(), true);

    // Changed elsewhere while the menu was closed: opening shows the stored value.
    telemetry.setEnabled(false);
    status.willOpen();
    EXPECT_FALSE(status.usageToggle()->isChecked());
}

TEST_F(StatusMenuTest, WithoutTelemetryTheSwitchIsOffAndDoesNothing) {
    StatusMenu status(nullptr, nullptr);
    status.willOpen();
    EXPECT_FALSE(status.usageToggle()->isChecked());
    status.usageToggle()->trigger();
    EXPECT_FALSE(status.usageToggle()->isChecked());
    EXPECT_FALSE(stored().isValid());
}

} // namespace
