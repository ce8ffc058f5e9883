#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <memory>

class QSslSocket;

namespace tavolin::testing {

// A server on 127.0.0.1 that the test plays: it takes one client at a time, keeps what the
// client sends and sends what the test gives it. With a certificate and key it speaks TLS.
class LocalServer : public QObject {
    Q_OBJECT
public:
    LocalServer();
    LocalServer(const QSslCertificate& certificate, const QSslKey& key);
    ~LocalServer() override;

    quint16 port() const;
    // "127.0.0.1:port", as the modem dials it.
    QByteArray address() const;

    // Runs the event loop until a client is connected (with TLS: encrypted).
    bool waitForClient(int timeoutMs = 10000);
    void send(const QByteArray& bytes);
    // Runs the event loop until `count` bytes came from the client or the time is up; returns
    // (and forgets) everything that came.
    QByteArray receive(qsizetype count, int timeoutMs = 10000);
    // What came so far, forgotten after.
    QByteArray takeReceived();
    // Closes the connection to the client, after sending what is still queued.
    void hangUp();
    // Drops the connection at once with a reset, as a server that crashes: what is still
    // queued is lost.
    void cutOff();
    // Bytes queued for the client and not yet handed to the system.
    qint64 bytesToWrite() const;
    // Runs the event loop until the client has closed the connection.
    bool waitUntilHungUp(int timeoutMs = 10000);
    // Connections accepted so far.
    int connections() const { return connections_; }
    // The port the client connected from; 0 before the first.
    quint16 clientPort() const;

private:
    class Listener;
    void accept(qintptr descriptor);

    std::unique_ptr<Listener> listener_;
    QSslCertificate certificate_;
    QSslKey key_;
    QPointer<QSslSocket> client_;
    bool ready_ = false;
    bool gone_ = false;
    QByteArray received_;
    int connections_ = 0;
};

// Runs the event loop for `milliseconds`, handling whatever comes meanwhile.
bool runEventLoopFor(int milliseconds);

// Runs the event loop until `condition` holds or `timeoutMs` passed; returns the condition.
template <typename Condition>
bool runUntil(Condition condition, int timeoutMs = 10000) {
    for (int waited = 0; !condition(); waited += 5) {
        if (waited >= timeoutMs) {
            return condition();
        }
        runEventLoopFor(5);
    }
    return true;
}

}  // namespace tavolin::testing
