/*
 * Plays a server for one client at a time on the loopback address, driven by the Qt event loop. A
 * new connection goes from the listener to accept, which drops the previous client and resets the
 * shared flags and buffer. The socket's signals then update that state, and the waiting methods
 * poll it while running the loop, so nothing arrives unless a loop runs.
 */
#include "local_server.h"

#include <sys/socket.h>

#include <QEventLoop>
#include <QSslSocket>
#include <QTimer>
#include <utility>

namespace tavolin::testing {

// Hands over the raw descriptor, because the default QTcpServer handling would create a plain
// socket that cannot speak TLS.
class LocalServer::Listener : public QTcpServer {
public:
    explicit Listener(LocalServer& owner) : owner_(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { owner_.accept(descriptor); }

private:
    LocalServer& owner_;
};

// Slots, including accept, can run inside this nested loop, so the client may have changed when it
// returns.
bool runEventLoopFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return true;
}

LocalServer::LocalServer() : LocalServer(QSslCertificate(), QSslKey()) {}

LocalServer::LocalServer(const QSslCertificate& certificate, const QSslKey& key)
    : listener_(std::make_unique<Listener>(*this)), certificate_(certificate), key_(key) {
    // No port is given, so the system picks a free one, which port() reports.
    listener_->listen(QHostAddress::LocalHost);
}

LocalServer::~LocalServer() {
    if (client_) {
        client_->abort();
    }
}

quint16 LocalServer::port() const {
    return listener_->serverPort();
}

QByteArray LocalServer::address() const {
    return "127.0.0.1:" + QByteArray::number(port());
}

void LocalServer::accept(qintptr descriptor) {
    if (client_) {
        // Aborting can emit disconnected while this is still the current client and set gone_, so
        // the flags are reset afterwards.
        client_->abort();
        client_->deleteLater();
    }
    ++connections_;
    ready_ = false;
    gone_ = false;
    received_.clear();
    auto* socket = new QSslSocket(this);
    client_ = socket;
    socket->setSocketDescriptor(descriptor);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] {
        // A replaced socket lives on until its deferred deletion; its late signals must not touch
        // the new client's state.
        if (socket == client_) {
            received_ += socket->readAll();
        }
    });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        if (socket == client_) {
            gone_ = true;
        }
    });
    if (certificate_.isNull()) {
        ready_ = true;
        return;
    }
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        if (socket == client_) {
            ready_ = true;
        }
    });
    socket->setLocalCertificate(certificate_);
    socket->setPrivateKey(key_);
    socket->startServerEncryption();
}

bool LocalServer::waitForClient(int timeoutMs) {
    // A client that has already left does not count; the wait goes on for another.
    return runUntil([this] { return client_ && ready_ && !gone_; }, timeoutMs);
}

void LocalServer::send(const QByteArray& bytes) {
    if (client_) {
        client_->write(bytes);
    }
}

QByteArray LocalServer::receive(qsizetype count, int timeoutMs) {
    // The outcome is not reported: after a timeout the caller gets fewer bytes than asked for.
    runUntil([&] { return received_.size() >= count; }, timeoutMs);
    return takeReceived();
}

QByteArray LocalServer::takeReceived() {
    return std::exchange(received_, {});
}

void LocalServer::hangUp() {
    if (client_) {
        client_->disconnectFromHost();
    }
}

void LocalServer::cutOff() {
    if (client_) {
        // No lingering: closing sends a reset instead of the queued bytes and a goodbye.
        const linger reset{1, 0};
        ::setsockopt(static_cast<int>(client_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                     sizeof reset);
        // Must follow the option above, which works on the still open descriptor.
        client_->abort();
    }
}

qint64 LocalServer::bytesToWrite() const {
    return client_ ? client_->bytesToWrite() : 0;
}

quint16 LocalServer::clientPort() const {
    return client_ ? client_->peerPort() : 0;
}

bool LocalServer::waitUntilHungUp(int timeoutMs) {
    return runUntil([this] { return gone_; }, timeoutMs);
}

}  // namespace tavolin::testing
