#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QUrl>

// A minimal HTTP/1.1 server on 127.0.0.1 for the updater's tests: fixed answers per path, one
// request per connection, and a record of what was asked. It answers from the event loop of
// the thread that made it.
class TestHttpServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        // When set, the body goes out one byte at a time at this interval (a server that
        // trickles); the headers announce its full length.
        int trickleMs = 0;
    };
    struct Request {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    TestHttpServer();
    bool listening() const { return server_.isListening(); }
    QUrl url(const QByteArray& path) const;
    void answer(const QByteArray& path, Answer answer) { answers_[path] = std::move(answer); }
    QList<Request> requests() const { return requests_; }
    int count(const QByteArray& path) const;

private:
    void serve(QTcpSocket* socket);

    QTcpServer server_;
    QHash<QByteArray, Answer> answers_;
    QList<Request> requests_;
};
