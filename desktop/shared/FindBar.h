#pragma once

#include "AttributedString.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class MarkdownTextView;
class QLabel;
class QLineEdit;
class QTextDocument;
class QTimer;

// The find bar over a document view: a field, previous and next buttons and the match
// count. Searching is incremental and ignores case; every match is highlighted and the
// current one is scrolled into view. Enter and Shift+Enter go to the next and previous
// match, Esc closes the bar.
class FindBar : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(MarkdownTextView* view, QWidget* parent = nullptr);

    // Shows the bar and puts the focus in its field, with its text selected.
    void showBar();
    // Hides the bar, clears the highlights and gives the focus back to the text.
    void hideBar();
    // Moves to the next or previous match, wrapping around; shows the bar if it is hidden.
    void findNext();
    void findPrevious();

    QLineEdit* field() const { return field_; }
    QString countText() const;
    const std::vector<TextRange>& matches() const { return matches_; }
    int current() const { return current_; }

    // The matches of query in text, in order and not overlapping, ignoring case: I, ı, İ and i
    // are one letter, every other letter folds one-to-one. Ranges are offsets of text.
    static std::vector<TextRange> search(const QString& text, const QString& query);

public slots:
    // Searches again: the document grew or was replaced.
    void documentChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void research(bool keepPosition);
    void move(int step);
    void showCurrent();
    void updateCount();

    MarkdownTextView* view_;
    QLineEdit* field_;
    QLabel* count_;
    QTimer* refresh_;
    std::vector<TextRange> matches_;
    int current_ = -1;
};
