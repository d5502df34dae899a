#include "PreviewWindow.h"

#include "FilePath.h"
#include "FindBar.h"
#include "MarkdownTextView.h"
#include "WidgetAppearance.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QStackedLayout>

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent) {
    WidgetAppearance::follow();
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(controller_.view());

    errorLabel_ = new QLabel(this);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    errorLabel_->setMargin(24);
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack_->addWidget(errorLabel_);

    controller_.installFindShortcuts(this);
    // Keys reach the focused widget first; the window decides about Esc and Space before
    // the text view or the find field sees them.
    qApp->installEventFilter(this);

    // A page-like window: 900 × 1000, never larger than the screen's free area.
    QSize size(900, 1000);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 0.9);
    resize(size);
}

PreviewWindow::~PreviewWindow() {
    qApp->removeEventFilter(this);
}

void PreviewWindow::open(const QString& path) {
    open(QFile::encodeName(path));
}

void PreviewWindow::open(const QByteArray& path) {
    setWindowTitle(FilePath::fileName(path));
    prepared_ = false;
    error_.reset();
    QPointer<PreviewWindow> self(this);
    controller_.preparePreviewOfFile(path, [self](const std::optional<PreviewError>& error) {
        if (!self) return;
        self->error_ = error;
        self->prepared_ = true;
        if (error) {
            self->errorLabel_->setText(error->message());
            self->stack_->setCurrentWidget(self->errorLabel_);
        } else {
            self->stack_->setCurrentWidget(self->controller_.view());
            self->controller_.preview().textView()->setFocus();
        }
        emit self->previewPrepared();
    });
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && handleKey(key->key())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool PreviewWindow::handleKey(int key) {
    FindBar* findBar = controller_.findBar();
    switch (key) {
    case Qt::Key_Escape:
        if (findBar->isVisible())
            findBar->hideBar();
        else
            close();
        return true;
    case Qt::Key_Space:
        // A space is text while the find field is being typed in.
        if (findBar->isVisible() && findBar->field()->hasFocus()) return false;
        close();
        return true;
    default:
        return false;
    }
}
