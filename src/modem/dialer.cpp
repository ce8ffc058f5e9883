#include "modem/dialer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <utility>

namespace tavolin {

namespace {

// What the connection holds for the modem before the server has to wait.
constexpr qint64 SocketBufferBytes = 64 * 1024;

// A link that dies without a word (a cable pulled, a router gone) sends no goodbye: the system
// probes a call that has been quiet for a minute and gives it up after a few unanswered probes,
// or once what was sent has waited as long for the server's acknowledgement.
constexpr int QuietSecondsBeforeProbing = 60;
constexpr int SecondsBetweenProbes = 15;
constexpr int UnansweredProbes = 4;
constexpr int SecondsUnacknowledged =
    QuietSecondsBeforeProbing + SecondsBetweenProbes * UnansweredProbes;

void watchForDeadLink(qintptr descriptor) {
    const int fd = static_cast<int>(descriptor);
    const auto set = [fd](int level, int option, int value) {
        ::setsockopt(fd, level, option, &value, sizeof value);
    };
    set(SOL_SOCKET, SO_KEEPALIVE, 1);
    set(IPPROTO_TCP, TCP_KEEPIDLE, QuietSecondsBeforeProbing);
    set(IPPROTO_TCP, TCP_KEEPINTVL, SecondsBetweenProbes);
    set(IPPROTO_TCP, TCP_KEEPCNT, UnansweredProbes);
    set(IPPROTO_TCP, TCP_USER_TIMEOUT, SecondsUnacknowledged * 1000);
}

}  // namespace

Dialer::Dialer(CertificateTrust trust, QObject* parent)
    : QObject(parent), trust_(std::move(trust)), store_(trust_.settings) {
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this,
            [this] { fail(HayesResult::NoAnswer, QStringLiteral("no answer")); });
}

Dialer::~Dialer() {
    hangUp();
}

QTcpSocket* Dialer::connection() const {
    return up_ ? socket_ : nullptr;
}

void Dialer::dial(const DialTarget& target, int timeoutSeconds) {
    hangUp();
    target_ = target;
    if (target.tls) {
        auto* tls = new QSslSocket(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        if (!trust_.additionalAuthorities.isEmpty()) {
            configuration.addCaCertificates(trust_.additionalAuthorities);
        }
        tls->setSslConfiguration(configuration);
        // A certificate the user is asked about holds the handshake until the answer comes.
        tls->setPauseMode(QAbstractSocket::PauseOnSslErrors);
        connect(tls, &QSslSocket::sslErrors, this, &Dialer::onSslErrors);
        connect(tls, &QSslSocket::encrypted, this, &Dialer::onSocketConnected);
        socket_ = tls;
    } else {
        socket_ = new QTcpSocket(this);
    }
    // Watched from the moment the connection stands, also while a TLS handshake waits for the
    // user.
    connect(socket_, &QTcpSocket::connected, this,
            [socket = socket_] { watchForDeadLink(socket->socketDescriptor()); });
    if (!target.tls) {
        connect(socket_, &QTcpSocket::connected, this, &Dialer::onSocketConnected);
    }
    socket_->setReadBufferSize(SocketBufferBytes);
    connect(socket_, &QTcpSocket::readyRead, this, [this] {
        if (up_) {
            emit readyRead();
        }
    });
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        if (up_) {
            emit disconnected();
        }
    });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
        // Once the call is up, the end of the connection is reported by `disconnected`.
        if (!up_) {
            const auto [why, detail] = socketProblem();
            fail(HayesResult::NoCarrier, why, detail);
        }
    });
    timeout_.start(std::max(1, timeoutSeconds) * 1000);
    if (auto* tls = qobject_cast<QSslSocket*>(socket_)) {
        tls->connectToHostEncrypted(target.host, target.port);
    } else {
        socket_->connectToHost(target.host, target.port);
    }
}

void Dialer::hangUp() {
    // Raised even when there is no socket, because a failed() from an earlier attempt may still be
    // queued and must be dropped.
    ++call_;
    timeout_.stop();
    up_ = false;
    if (socket_) {
        // It may be inside one of its own signals: let it go once that has returned.
        socket_->disconnect(this);
        // abort() can emit signals at once. The disconnect above must come first, or they would
        // reach this object in the middle of the clean-up.
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
}

void Dialer::fail(HayesResult result, const QString& why, const QString& detail) {
    hangUp();
    QTimer::singleShot(0, this, [this, call = call_, result, why, detail] {
        if (call == call_) {
            emit failed(result, why, detail);
        }
    });
}

std::pair<QString, QString> Dialer::socketProblem() const {
    const bool tls = qobject_cast<const QSslSocket*>(socket_) != nullptr;
    const QString words = socket_->errorString();
    switch (socket_->error()) {
        case QAbstractSocket::HostNotFoundError:
            return {QStringLiteral("host not found"), {}};
        case QAbstractSocket::ConnectionRefusedError:
            return {QStringLiteral("connection refused"), {}};
        case QAbstractSocket::RemoteHostClosedError:
            // Before the call is up, a TLS connection can only have been in its handshake.
            return {tls ? QStringLiteral("TLS handshake failed: the server closed the connection")
                        : QStringLiteral("the server closed the connection"),
                    {}};
        case QAbstractSocket::SslHandshakeFailedError:
            // What a server that does not speak TLS answers cannot be read as a TLS record
            // (OpenSSL's SSL_R_WRONG_VERSION_NUMBER).
            if (words.contains(QLatin1String("wrong version number"), Qt::CaseInsensitive)) {
                return {QStringLiteral(
                            "not a TLS port: the server did not answer in TLS (is this its TLS "
                            "port?)"),
                        words};
            }
            [[fallthrough]];
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return {QStringLiteral("TLS handshake failed: ") + words, {}};
        default:
            return {words, {}};
    }
}

void Dialer::tell(const QString& text) {
    // A mere notice needs no reply, so the answer callback does nothing.
    if (trust_.askUser) {
        trust_.askUser({false, text}, [](bool) {});
    }
}

void Dialer::onSocketConnected() {
    if (auto* tls = qobject_cast<QSslSocket*>(socket_)) {
        // A trusted certificate still has to be the one the user accepted, if any.
        const CertificateVerdict verdict =
            judgeCertificate(target_.host, target_.hostPort(), tls->peerCertificate(), {},
                             store_.remembered(target_.hostPort()));
        if (verdict.kind != CertificateVerdict::Kind::Accept) {
            tell(verdict.text);
            fail(HayesResult::NoCarrier, verdict.reason);
            return;
        }
    }
    timeout_.stop();
    // Set before the signal, so that connection() already returns the socket to whoever handles
    // connected().
    up_ = true;
    emit connected();
}

void Dialer::onSslErrors(const QList<QSslError>& errors) {
    auto* tls = qobject_cast<QSslSocket*>(socket_);
    if (!tls) {
        return;
    }
    QSslCertificate certificate = tls->peerCertificate();
    // Falls back to the certificate attached to the first error when the socket does not offer one
    // yet.
    if (certificate.isNull() && !errors.isEmpty()) {
        certificate = errors.first().certificate();
    }
    const CertificateVerdict verdict =
        judgeCertificate(target_.host, target_.hostPort(), certificate, errors,
                         store_.remembered(target_.hostPort()));
    switch (verdict.kind) {
        case CertificateVerdict::Kind::Accept:
            // Ignoring the errors while the signal is still running lets the handshake go on
            // without a pause, so no resume() is needed, unlike in certificateAnswered().
            tls->ignoreSslErrors(errors);
            return;
        case CertificateVerdict::Kind::Refuse:
            tell(verdict.text);
            // The handshake stays held until the attempt ends after this signal.
            QTimer::singleShot(0, this, [this, call = call_, why = verdict.reason] {
                if (call == call_) {
                    fail(HayesResult::NoCarrier, why);
                }
            });
            return;
        case CertificateVerdict::Kind::Ask:
            break;
    }
    if (!trust_.askUser) {
        // Put off because fail() aborts the socket, which is still emitting this signal. With
        // nobody to ask, the question counts as refused.
        QTimer::singleShot(0, this, [this, call = call_] {
            if (call == call_) {
                fail(HayesResult::NoCarrier, QStringLiteral("certificate not trusted"));
            }
        });
        return;
    }
    // The user takes the time needed to compare the fingerprint; the time-out waits meanwhile.
    const int remaining = timeout_.remainingTime();
    // The remaining time has to be read before this, as a stopped timer reports -1.
    timeout_.stop();
    const QString fingerprint = certificateFingerprint(certificate);
    trust_.askUser({true, verdict.text}, [self = QPointer<Dialer>(this), call = call_, errors,
                                          fingerprint, remaining](bool accepted) {
        // The answer may come after this dialer is gone or has moved on to another call. It must
        // then neither store the fingerprint nor touch the new socket.
        if (!self || call != self->call_) {
            return;  // the call ended meanwhile
        }
        if (accepted) {
            // A question is asked only when nothing is remembered for this server. So if storing
            // fails, onSocketConnected() finds no fingerprint to compare and this call still goes
            // through; the next one asks again.
            const QString warning = self->store_.remember(self->target_.hostPort(), fingerprint);
            if (!warning.isEmpty()) {
                self->tell(warning);
            }
            // Gives the rest of the handshake at least a second: with 200 ms left it gets 1000.
            self->timeout_.start(std::max(remaining, 1000));
        }
        self->certificateAnswered(accepted, errors);
    });
}

void Dialer::certificateAnswered(bool accepted, const QList<QSslError>& errors) {
    auto* tls = qobject_cast<QSslSocket*>(socket_);
    if (!accepted || !tls) {
        fail(HayesResult::NoCarrier, QStringLiteral("certificate not accepted"));
        return;
    }
    // The errors must be ignored before resume(), which otherwise meets them again and fails the
    // handshake. The list is the one the user was asked about.
    tls->ignoreSslErrors(errors);
    tls->resume();
}

}  // namespace tavolin
