#include "Download.h"

#include "UpdateOutcome.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

constexpr qint64 kPieceBytes = 64 * 1024;

struct LaterDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// Errors of the transfer itself (connection, silence, proxy), as opposed to an HTTP status
// that Qt also reports as an error: those break the body even after a status line arrived.
bool transferBroke(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

} // namespace

QString Download::seconds(qint64 milliseconds) {
    return QString::number(static_cast<double>(milliseconds) / 1000.0);
}

Download::Result Download::get(QNetworkAccessManager& network, const QNetworkRequest& original,
                               const Options& options, const Sink& sink) {
    QNetworkRequest request(original);
    request.setTransferTimeout(options.idleTimeoutMs);
    const std::unique_ptr<QNetworkReply, LaterDeleter> reply(network.get(request));

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QElapsedTimer clock;
    clock.start();

    QString failure; // set when this side ends the transfer
    qint64 cap = options.maxBytes;
    qint64 limitMs = options.timeLimitMs(cap);
    Result result;

    const auto stop = [&](const QString& why) {
        if (!failure.isEmpty()) return;
        failure = why;
        deadline.stop();
        reply->abort();
    };
    const auto tooLarge = [&] {
        return QStringLiteral("%1: larger than %2 bytes").arg(options.label).arg(cap);
    };
    const auto arm = [&] {
        deadline.start(static_cast<int>(
            std::clamp<qint64>(limitMs - clock.elapsed(), 0, std::numeric_limits<int>::max())));
    };
    const auto drain = [&] {
        while (failure.isEmpty()) {
            const QByteArray piece = reply->read(kPieceBytes);
            if (piece.isEmpty()) return;
            result.bytes += piece.size();
            if (result.bytes > cap) return stop(tooLarge());
            if (const auto error = sink(piece)) return stop(*error);
        }
    };

    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        stop(QStringLiteral("%1: not complete within %2 s").arg(options.label, seconds(limitMs)));
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        bool known = false;
        const qint64 announced =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!known) return;
        if (announced > cap) return stop(tooLarge());
        if (options.lengthLowersCap && announced < cap) {
            cap = announced;
            limitMs = options.timeLimitMs(cap);
            arm();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    arm();
    if (!reply->isFinished()) loop.exec();
    drain();
    deadline.stop();
    if (!failure.isEmpty()) throw UpdateFailure{failure};

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) result.httpStatus = status.toInt();
    const auto error = reply->error();
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw UpdateFailure{QStringLiteral("%1: no data for %2 s")
                                .arg(options.label, seconds(options.idleTimeoutMs))};
    if (transferBroke(error) || (!result.httpStatus && error != QNetworkReply::NoError))
        throw UpdateFailure{options.label + QStringLiteral(": ") + reply->errorString()};
    return result;
}
