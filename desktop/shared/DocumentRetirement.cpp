#include "DocumentRetirement.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

// A slice costs well under a millisecond to remove, so a turn ends close to its budget. One
// turn per frame at most leaves the main thread to the new document and to input meanwhile.
constexpr int sliceCharacters = 20'000;
constexpr qint64 turnNanoseconds = 2'000'000;
constexpr int pauseMilliseconds = 16;

void retireStep(QPointer<QTextDocument> document) {
    if (!document) return; // its owner took it along
    QElapsedTimer clock;
    clock.start();
    QTextCursor cursor(document.data());
    for (;;) {
        const int length = document->characterCount() - 1; // without the final paragraph mark
        if (length <= sliceCharacters) {
            document->deleteLater();
            return;
        }
        cursor.setPosition(length - sliceCharacters);
        cursor.setPosition(length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (clock.nsecsElapsed() >= turnNanoseconds) break;
    }
    QTimer::singleShot(pauseMilliseconds, document.data(), [document] { retireStep(document); });
}

} // namespace

void retireDocument(QTextDocument* document) {
    if (!document) return;
    if (document->characterCount() <= sliceCharacters) {
        document->deleteLater();
        return;
    }
    QPointer<QTextDocument> guarded(document);
    QTimer::singleShot(0, document, [guarded] { retireStep(guarded); });
}
