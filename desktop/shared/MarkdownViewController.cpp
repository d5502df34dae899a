#include "MarkdownViewController.h"

#include "Appearance.h"
#include "CoreBridge.h"
#include "DiagramImage.h"
#include "DocumentRenderer.h"
#include "FilePath.h"
#include "FindBar.h"
#include "MarkdownTextView.h"
#include "RenderSession.h"
#include "TextDocumentBuilder.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

// Errors always; the timing line is debug output, on through QT_LOGGING_RULES
// ("com.wrenfold.sorbak.*.debug=true"), so a viewer started from a terminal stays quiet.
Q_LOGGING_CATEGORY(previewLog, "com.wrenfold.sorbak.preview", QtInfoMsg)

MarkdownViewController::MarkdownViewController(QObject* parent)
    : QObject(parent), preview_(new PreviewTextView(this)) {
    openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    diagramCacheLocation = [] { return CoreBridge::diagramCache(); };
    pendingWidth_ = new QTimer(this);
    pendingWidth_->setSingleShot(true);
    pendingWidth_->setInterval(resizeDelayMilliseconds);
    connect(pendingWidth_, &QTimer::timeout, this, [this] {
        if (!source_) return;
        // Keep the paragraph at the top of the view at the top after rendering again.
        const qsizetype top = preview_->topLocation();
        display(source_->data, source_->url);
        preview_->scroll(top);
    });
    // Colours follow the appearance without rendering again.
    connect(&Appearance::instance(), &Appearance::changed, this, [this](bool dark) {
        TextDocumentBuilder::recolor(preview_->document(), dark);
        preview_->textView()->viewport()->update();
    });
}

MarkdownViewController::~MarkdownViewController() {
    // The view is a widget and may live in a window that outlives us; it goes with us.
    delete view_;
}

qreal MarkdownViewController::contentWidth(qreal available) {
    const qreal w = available - 80;
    if (w < 240) return 240;
    if (w < maximumWidth) return w;
    return maximumWidth;
}

qreal MarkdownViewController::horizontalInset(qreal available) {
    return std::max((available - maximumWidth) * 0.5, 40.0);
}

QWidget* MarkdownViewController::view() {
    if (!view_) loadView();
    return view_;
}

FindBar* MarkdownViewController::findBar() {
    view();
    return findBar_;
}

void MarkdownViewController::loadView() {
    DiagramImage::warmUp();
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MarkdownTextView* text = preview_->textView();
    findBar_ = new FindBar(text, container);
    layout->addWidget(findBar_);
    layout->addWidget(text, 1);
    text->linkHandler = [this](const QUrl& url, int index) { return clickedOnLink(url, index); };
    // The viewport's own resize: when it arrives the viewport already has its new size.
    text->viewport()->installEventFilter(this);
    viewport_ = text->viewport();
    connect(preview_, &PreviewTextView::contentsChanged, findBar_, &FindBar::documentChanged);
    view_ = container;
}

void MarkdownViewController::installFindShortcuts(QWidget* window) {
    auto bind = [&](QKeySequence keys, void (MarkdownViewController::*action)()) {
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_F), &MarkdownViewController::showFind);
    bind(QKeySequence(Qt::CTRL | Qt::Key_G), &MarkdownViewController::findNext);
    bind(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_G), &MarkdownViewController::findPrevious);
}

void MarkdownViewController::showFind() {
    findBar()->showBar();
}

void MarkdownViewController::findNext() {
    findBar()->findNext();
}

void MarkdownViewController::findPrevious() {
    findBar()->findPrevious();
}

bool MarkdownViewController::eventFilter(QObject* watched, QEvent* event) {
    // Compared by address only: events also arrive while the text view is being destroyed,
    // when it may no longer be used as one.
    if (event->type() == QEvent::Resize && watched == viewport_) {
        const bool handled = QObject::eventFilter(watched, event);
        viewDidLayout();
        return handled;
    }
    return QObject::eventFilter(watched, event);
}

qreal MarkdownViewController::availableWidth() const {
    const MarkdownTextView* text = preview_->textView();
    // A view that was never given a size has no width yet.
    if (!text->isVisible() && !text->testAttribute(Qt::WA_Resized) &&
        !(view_ && view_->testAttribute(Qt::WA_Resized)))
        return 0;
    return text->viewport()->width();
}

void MarkdownViewController::viewDidLayout() {
    const qreal w = availableWidth();
    preview_->setInsets(horizontalInset(w), verticalInset);
    if (!widthSensitive_ || !source_) return;
    if (contentWidth(w) == renderedWidth_) return;
    // Layout passes of a live resize restart the delay; one re-render follows the last.
    pendingWidth_->start();
}

void MarkdownViewController::show(const QByteArray& data, const QUrl& url) {
    source_ = Source{data, url};
    display(data, url);
}

void MarkdownViewController::display(const QByteArray& data, const QUrl& url) {
    view();
    ++displayCount_;
    pendingWidth_->stop();
    QElapsedTimer clock;
    clock.start();
    const QUrl cache = diagramCacheLocation ? diagramCacheLocation() : QUrl();
    // The file's own bytes resolve links and images; the text form is for notices.
    const QByteArray filePath = FilePath::fromUrl(url).value_or(QByteArray());
    const QString path = FilePath::display(filePath);
    CoreDocument document = CoreBridge::render(data, filePath, cache);
    const qint64 t1 = clock.nsecsElapsed();

    const qreal w = availableWidth();
    const qreal width = w > 0 ? contentWidth(w) : maximumWidth;
    renderedWidth_ = width;
    // Only tables and images depend on the width; other documents never render again.
    widthSensitive_ = !document.tables.isEmpty() || !document.images.isEmpty();
    if (w > 0) preview_->setInsets(horizontalInset(w), verticalInset);

    auto session = std::make_shared<RenderSession>(std::move(document), width);
    anchors_ = session->anchors();
    QPointer<MarkdownViewController> self(this);
    preview_->onPendingDiagrams = [self, path, width,
                                   cache](const QList<DocumentRenderer::PendingDiagram>& pending) {
        if (self) self->pendingDiagrams(pending, path, width, cache);
    };

    const qint64 t2 = clock.nsecsElapsed();
    preview_->start(session->next(PreviewTextView::firstLayout), session);
    const qint64 t3 = clock.nsecsElapsed();
    const qint64 t4 = clock.nsecsElapsed();
    qCDebug(previewLog, "prepare ms=%f core=%f show=%f bytes=%ld", double(t3) / 1e6,
            double(t1) / 1e6, double(t4 - t2) / 1e6, long(data.size()));
}

void MarkdownViewController::pendingDiagrams(
    const QList<DocumentRenderer::PendingDiagram>& pending, const QString& path, qreal width,
    const QUrl& cache) {
    for (const DocumentRenderer::PendingDiagram& diagram : pending) {
        // A diagram that failed once is not tried again: re-renders show the notice at once.
        if (failedDiagrams_.contains(diagram.code)) {
            preview_->replaceAttachment(
                diagram.location, DocumentRenderer::failedDiagram(diagram.code, path, width),
                preview_->token());
            continue;
        }
        renderInBackground(diagram.code, diagram.location, path, width, cache, preview_->token());
    }
}

void MarkdownViewController::renderInBackground(const QString& code, qsizetype location,
                                                const QString& path, qreal width,
                                                const QUrl& cache, int token) {
    ++diagramsInFlight_;
    QPointer<MarkdownViewController> self(this);
    QThreadPool::globalInstance()->start([self, code, location, path, width, cache, token] {
        std::optional<CoreDiagram> diagram = CoreBridge::renderDiagram(code, cache);
        // Back on the main thread; the controller may be gone by then. The token tells the
        // text view whether the result still belongs to the document shown.
        QMetaObject::invokeMethod(
            qApp,
            [self, code, location, path, width, token, diagram = std::move(diagram)] {
                if (!self) return;
                --self->diagramsInFlight_;
                PreviewTextView& preview = *self->preview_;
                if (diagram) {
                    preview.replaceAttachment(
                        location, DocumentRenderer::diagramAttachment(*diagram, width), token);
                } else {
                    self->failedDiagrams_.insert(code);
                    preview.replaceAttachment(
                        location, DocumentRenderer::failedDiagram(code, path, width), token);
                }
                emit self->diagramFinished();
            },
            Qt::QueuedConnection);
    });
}

bool MarkdownViewController::clickedOnLink(const QUrl& url, int index) {
    Q_UNUSED(index);
    if (!url.isValid() || url.isEmpty()) return false;
    if (const std::optional<QString> id = DocumentRenderer::anchorID(url)) {
        const auto it = anchors_.constFind(*id);
        if (it == anchors_.constEnd()) return true;
        const TextRange range = *it;
        const qsizetype s = preview_->storageLocation(range.location);
        if (preview_->storageLength() < s + range.length && preview_->sessionHasMore())
            preview_->appendRest();
        // The target goes to the top of the view, and its line lights up for a moment.
        if (range.location < 1)
            preview_->textView()->verticalScrollBar()->setValue(0);
        else
            preview_->scroll(range.location);
        const qsizetype at = std::min(s, std::max<qsizetype>(preview_->storageLength() - 1, 0));
        const QTextBlock block = preview_->document()->findBlock(int(at));
        if (block.isValid())
            preview_->textView()->showFindIndicator(
                {block.position(), std::max(block.length() - 1, 1)});
        return true;
    }
    if (!openURL(url))
        qCCritical(previewLog, "open failed: %s", qUtf8Printable(url.toString(QUrl::FullyEncoded)));
    return true;
}
