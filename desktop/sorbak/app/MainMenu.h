#pragma once

class QAction;
class QMenu;
class QMenuBar;

// The Turkish main menu of every document window: "Sorbak", "Dosya", "Düzen", "Pencere".
// The find items carry their find action in data(): 1 show, 2 next, 3 previous.
struct MainMenu {
    QAction* about = nullptr;
    QAction* quit = nullptr;
    QAction* open = nullptr;
    // "Son Açılanlar": empty here, filled by the application each time it opens.
    QMenu* recent = nullptr;
    QAction* close = nullptr;
    QAction* copy = nullptr;
    QAction* selectAll = nullptr;
    QAction* find = nullptr;
    QAction* findNext = nullptr;
    QAction* findPrevious = nullptr;
    QAction* minimize = nullptr;

    // Adds the four menus to `bar`; the actions belong to the bar, the caller connects them.
    static MainMenu build(QMenuBar* bar);
};
