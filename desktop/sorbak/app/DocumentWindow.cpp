#include "DocumentWindow.h"

#include "AboutBox.h"
#include "DroppedFiles.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaMethod>
#include <QWindow>

DocumentWindow::DocumentWindow(std::unique_ptr<DocumentContent> content, QWidget* parent)
    : QMainWindow(parent), content_(std::move(content)) {
    setCentralWidget(content_->widget());
    menu_ = MainMenu::build(menuBar());
    // The read-only document view refuses drops, which then come up to the window.
    setAcceptDrops(true);
    connect(menu_.about, &QAction::triggered, this, [this] { AboutBox::make(this)->open(); });
    connect(menu_.quit, &QAction::triggered, this, &DocumentWindow::quitRequested);
    connect(menu_.open, &QAction::triggered, this, &DocumentWindow::openRequested);
    connect(menu_.close, &QAction::triggered, this, &QWidget::close);
    connect(menu_.minimize, &QAction::triggered, this, &QWidget::showMinimized);
    connect(menu_.copy, &QAction::triggered, this,
            [this] { editCommand("copy()", &DocumentContent::copy); });
    connect(menu_.selectAll, &QAction::triggered, this,
            [this] { editCommand("selectAll()", &DocumentContent::selectAll); });
    for (QAction* find : {menu_.find, menu_.findNext, menu_.findPrevious}) {
        connect(find, &QAction::triggered, this,
                [this, find] { content_->performFindAction(find->data().toInt()); });
    }
}

DocumentWindow::~DocumentWindow() = default;

bool DocumentWindow::isOnScreen() const {
    if (!isVisible() || isMinimized()) return false;
    const QWindow* handle = windowHandle();
    return handle && handle->isExposed();
}

void DocumentWindow::editCommand(const char* method, void (DocumentContent::*fallback)()) {
    // The find bar's field keeps copy and select-all for its own text while it has the focus.
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() == this && focused->inherits("QLineEdit")) {
        const int index = focused->metaObject()->indexOfMethod(method);
        if (index >= 0) {
            focused->metaObject()->method(index).invoke(focused);
            return;
        }
    }
    ((*content_).*fallback)();
}

void DocumentWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (isVisible()) emit geometryChanged(this);
}

void DocumentWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (isVisible()) emit geometryChanged(this);
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) emit closed(this);
}

void DocumentWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) emit activated(this);
}

void DocumentWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedFiles::hasLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DocumentWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppedFiles::hasLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DocumentWindow::dropEvent(QDropEvent* event) {
    const QList<QByteArray> paths = DroppedFiles::toOpen(event->mimeData());
    event->acceptProposedAction();
    // Opened once the drop has finished: an alert for a file that cannot be read must not keep
    // the program the files came from waiting.
    if (!paths.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, paths] { emit filesDropped(paths); }, Qt::QueuedConnection);
    }
}
