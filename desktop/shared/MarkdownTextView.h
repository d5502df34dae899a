#pragma once

#include "AttributedString.h"

#include <QPointer>
#include <QTextEdit>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class DecoratingLayoutManager;
class QVariantAnimation;

// The read-only view of a rendered document. It paints the layout's decorations behind
// the text, fills selections and find matches inside table rows as cell bands, opens links
// (also those of table cells, which the layout draws over hidden text) through its link
// handler, and shows a short highlight on a line after an in-document jump. Text can be
// selected and copied as plain text; table rows copy as tab-separated cells.
class MarkdownTextView : public QTextEdit {
    Q_OBJECT

public:
    explicit MarkdownTextView(QWidget* parent = nullptr);

    // Called with a link's URL and the character under the pointer when a link is clicked;
    // returns whether it handled the click.
    std::function<bool(const QUrl& url, int index)> linkHandler;

    void setLayoutManager(DecoratingLayoutManager* layoutManager) { layout_ = layoutManager; }
    DecoratingLayoutManager* layoutManager() const { return layout_; }

    // Find matches, sorted by position; current (an index into matches) is drawn stronger.
    void setFindMatches(std::vector<TextRange> matches, int current);
    const std::vector<TextRange>& findMatches() const { return matches_; }

    // A highlight over the lines of range that fades out after a moment.
    void showFindIndicator(TextRange range);
    std::optional<TextRange> findIndicator() const { return indicator_; }

    // The table-cell link under a viewport point and the character under it.
    std::optional<std::pair<QUrl, int>> tableLink(QPoint viewportPoint) const;

    // The document position of a viewport point.
    QPointF documentPoint(QPoint viewportPoint) const;

    // Whether the view keeps to the end of the document as the document grows (after End or
    // Ctrl+End, until the reader scrolls elsewhere). A new document starts at its top.
    bool followsEnd() const { return followsEnd_; }
    void setFollowsEnd(bool follows);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // The characters of the document that a viewport rectangle shows.
    TextRange visibleRange(const QRectF& documentRect) const;
    void updateCursorShape(QPoint viewportPoint);

    DecoratingLayoutManager* layout_ = nullptr;
    std::vector<TextRange> matches_;
    int currentMatch_ = -1;
    std::optional<TextRange> indicator_;
    qreal indicatorOpacity_ = 0;
    QVariantAnimation* indicatorAnimation_ = nullptr;
    // The link under the last press, followed when the button is released over it.
    QString pressedAnchor_;
    QPoint pressPoint_;
    bool followsEnd_ = false;
};
