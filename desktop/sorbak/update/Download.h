#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

// One GET with the bounds an unattended job needs: a cap on the bytes, a total time limit and
// a limit on silence. A server that trickles, or sends without end, is cut off as soon as a
// bound is passed; the body goes to a sink as it arrives and is never held whole.
namespace Download {

struct Options {
    QString label;                // "manifest" or "archive": every failure text starts with it
    qint64 maxBytes = 0;          // more arriving, or announced by Content-Length, is refused
    bool lengthLowersCap = false; // a smaller Content-Length becomes the cap (and the time)
    std::function<qint64(qint64 cap)> timeLimitMs; // the total time allowed for a cap
    int idleTimeoutMs = 0;                         // the longest silence
};

// Takes each piece of the body; returns a failure text to stop the transfer.
using Sink = std::function<std::optional<QString>(const QByteArray& piece)>;

struct Result {
    std::optional<int> httpStatus;
    qint64 bytes = 0;
};

// Waits for the transfer in a local event loop. An HTTP answer of any status is a result; a
// transfer that broke (refused, cut off, silent, unknown host) or passed a bound throws
// UpdateFailure with a text that names what failed and why.
Result get(QNetworkAccessManager& network, const QNetworkRequest& request, const Options& options,
           const Sink& sink);

// "30", "0.5": seconds for failure texts.
QString seconds(qint64 milliseconds);

} // namespace Download
