#include "MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& shortcut, int tag = 0) {
    QAction* action = menu->addAction(title);
    action->setShortcut(shortcut);
    // Only the window that has the focus reacts, so each window's menu acts on its document.
    action->setShortcutContext(Qt::WindowShortcut);
    action->setData(tag);
    return action;
}

} // namespace

MainMenu MainMenu::build(QMenuBar* bar) {
    MainMenu menu;
    QMenu* app = bar->addMenu(QStringLiteral("Sorbak"));
    menu.about = app->addAction(QStringLiteral("Sorbak Hakkında"));
    menu.about->setMenuRole(QAction::NoRole);
    menu.quit = addItem(app, QStringLiteral("Sorbak'tan Çık"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Qt would otherwise move an item it takes for "quit" into a platform menu elsewhere.
    menu.quit->setMenuRole(QAction::NoRole);

    QMenu* file = bar->addMenu(QStringLiteral("Dosya"));
    menu.open = addItem(file, QStringLiteral("Aç…"), QKeySequence(Qt::CTRL | Qt::Key_O));
    menu.recent = file->addMenu(QStringLiteral("Son Açılanlar"));
    menu.close = addItem(file, QStringLiteral("Kapat"), QKeySequence(Qt::CTRL | Qt::Key_W));

    QMenu* edit = bar->addMenu(QStringLiteral("Düzen"));
    menu.copy = addItem(edit, QStringLiteral("Kopyala"), QKeySequence(Qt::CTRL | Qt::Key_C));
    menu.selectAll =
        addItem(edit, QStringLiteral("Tümünü Seç"), QKeySequence(Qt::CTRL | Qt::Key_A));
    menu.find = addItem(edit, QStringLiteral("Bul…"), QKeySequence(Qt::CTRL | Qt::Key_F), 1);
    menu.findNext =
        addItem(edit, QStringLiteral("Sonrakini Bul"), QKeySequence(Qt::CTRL | Qt::Key_G), 2);
    menu.findPrevious = addItem(edit, QStringLiteral("Öncekini Bul"),
                                QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_G), 3);

    QMenu* window = bar->addMenu(QStringLiteral("Pencere"));
    menu.minimize = addItem(window, QStringLiteral("Küçült"), QKeySequence(Qt::CTRL | Qt::Key_M));
    return menu;
}
