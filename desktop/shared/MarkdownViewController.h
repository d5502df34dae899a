#pragma once

#include "AttributedString.h"
#include "PreviewTextView.h"

#include <QByteArray>
#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <optional>

class FindBar;
class QTimer;
class QWidget;

Q_DECLARE_LOGGING_CATEGORY(previewLog)

// Shows one Markdown document: turns the file's bytes into a document through the core,
// starts incremental rendering into the text view, renders again when a width change
// matters, draws Mermaid diagrams in background tasks and swaps them in, and follows link
// clicks: anchors of the document scroll the view, other links go to the desktop.
class MarkdownViewController : public QObject {
    Q_OBJECT

public:
    explicit MarkdownViewController(QObject* parent = nullptr);
    ~MarkdownViewController() override;

    // The view: the find bar over the text. Built on first use.
    QWidget* view();
    PreviewTextView& preview() { return *preview_; }
    FindBar* findBar();

    // Shows a document: remembers the bytes and the file, and renders them. url is a local
    // file URL; its percent-encoded path may hold bytes that are not UTF-8 (FilePath::toUrl).
    void show(const QByteArray& data, const QUrl& url);

    // The find operations behind the window's menu items.
    void showFind();
    void findNext();
    void findPrevious();
    // Binds Ctrl+F, Ctrl+G and Shift+Ctrl+G on window, for windows without a menu bar.
    void installFindShortcuts(QWidget* window);

    // Follows a clicked link; returns true for every URL, so that nothing else handles it.
    bool clickedOnLink(const QUrl& url, int index);

    // The width of the text column for an available width: at most 720, at least 240,
    // keeping 40 on each side while it fits.
    static qreal contentWidth(qreal available);
    // The left and right inset of the text column: it is centred once the view is wider
    // than 800, with at least 40 on each side.
    static qreal horizontalInset(qreal available);
    static constexpr qreal maximumWidth = 720;
    static constexpr qreal verticalInset = 28;
    // Delay of the re-render after the last width change.
    static constexpr int resizeDelayMilliseconds = 120;

    qreal renderedWidth() const { return renderedWidth_; }
    bool widthSensitive() const { return widthSensitive_; }
    const QHash<QString, TextRange>& anchors() const { return anchors_; }
    const QSet<QString>& failedDiagrams() const { return failedDiagrams_; }
    // How many times a document was rendered (each show and each width re-render).
    int displayCount() const { return displayCount_; }
    // Diagrams asked for and not yet back from their background task.
    int diagramsInFlight() const { return diagramsInFlight_; }

    // Opens non-anchor links; the desktop's handler unless replaced (tests).
    std::function<bool(const QUrl&)> openURL;
    // Where diagrams are cached, asked at each display; CoreBridge::diagramCache unless
    // replaced (the thumbnailer caches only in a cache directory that is really there).
    std::function<QUrl()> diagramCacheLocation;

signals:
    // A diagram result came back and was put into the text, or refused as stale.
    void diagramFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadView();
    void viewDidLayout();
    qreal availableWidth() const;
    void display(const QByteArray& data, const QUrl& url);
    void pendingDiagrams(const QList<DocumentRenderer::PendingDiagram>& pending, const QString& path,
                         qreal width, const QUrl& cache);
    void renderInBackground(const QString& code, qsizetype location, const QString& path,
                            qreal width, const QUrl& cache, int token);

    PreviewTextView* preview_;
    QHash<QString, TextRange> anchors_;
    struct Source {
        QByteArray data;
        QUrl url;
    };
    std::optional<Source> source_;
    qreal renderedWidth_ = maximumWidth;
    bool widthSensitive_ = false;
    QTimer* pendingWidth_ = nullptr;
    QSet<QString> failedDiagrams_;

    QPointer<QWidget> view_;
    const QObject* viewport_ = nullptr; // the text view's viewport, whose resizes we follow
    FindBar* findBar_ = nullptr;
    int displayCount_ = 0;
    int diagramsInFlight_ = 0;
};
