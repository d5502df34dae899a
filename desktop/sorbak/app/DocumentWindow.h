#pragma once

#include "DocumentContent.h"
#include "MainMenu.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>

#include <memory>

// One document's window: the document view under the main menu. It reports moves, resizes,
// activation and closing to the application, which keeps the table of windows.
class DocumentWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DocumentWindow(std::unique_ptr<DocumentContent> content, QWidget* parent = nullptr);
    ~DocumentWindow() override;

    DocumentContent& content() { return *content_; }
    const MainMenu& menu() const { return menu_; }

    // On screen for the user: shown, not minimized, and not unmapped by the window system.
    bool isOnScreen() const;

signals:
    void geometryChanged(DocumentWindow* window);
    void activated(DocumentWindow* window);
    void closed(DocumentWindow* window);
    void openRequested();
    // Text files dropped on the window, to be opened as from the open dialog.
    void filesDropped(const QList<QByteArray>& paths);
    void quitRequested();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Edit commands go to the focused field when it can take them (the find bar's text),
    // else to the document.
    void editCommand(const char* method, void (DocumentContent::*fallback)());

    std::unique_ptr<DocumentContent> content_;
    MainMenu menu_;
};
