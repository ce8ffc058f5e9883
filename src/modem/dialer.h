#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>
#include <utility>

#include "modem/certificate_check.h"
#include "modem/dial_address.h"
#include "modem/hayes_commands.h"

class QTcpSocket;
class QSslSocket;

namespace tavolin {

// How the dialer decides about the certificates of TLS servers.
struct CertificateTrust {
    SettingsStore* settings = nullptr;  // where the accepted certificates are remembered
    CertificateCallback askUser;
    // Authorities trusted besides the system's.
    QList<QSslCertificate> additionalAuthorities;
};

// Places one call at a time over the network: looks the host up and connects without
// blocking, with TLS when the address asks for it, and gives up after a time-out. Once the
// call is up it holds the connection until it is hung up or the server closes it.
class Dialer : public QObject {
    Q_OBJECT
public:
    explicit Dialer(CertificateTrust trust, QObject* parent = nullptr);
    ~Dialer() override;

    // Calls `target`; `connected` or `failed` follows, never from inside this call.
    void dial(const DialTarget& target, int timeoutSeconds);
    // Ends the call attempt or the connection; no signal follows.
    void hangUp();
    // The connection while the call is up; null otherwise.
    QTcpSocket* connection() const;

signals:
    void connected();
    // The call did not come about: NoCarrier (refused, unreachable, refused certificate) or
    // NoAnswer (time-out); `why` says it in the player's words, as plain text, and `detail`
    // keeps the network library's own words where `why` does not give them (else empty).
    void failed(tavolin::HayesResult result, const QString& why, const QString& detail);
    // The connection has new bytes.
    void readyRead();
    // The server closed the connection.
    void disconnected();

private:
    void onSocketConnected();
    void onSslErrors(const QList<QSslError>& errors);
    void certificateAnswered(bool accepted, const QList<QSslError>& errors);
    // Ends the attempt; `failed` follows on the next pass of the event loop.
    void fail(HayesResult result, const QString& why, const QString& detail = {});
    // Why the connection failed, from its error, and the library's words when they are not
    // part of it.
    std::pair<QString, QString> socketProblem() const;
    void tell(const QString& text);

    CertificateTrust trust_;
    CertificateStore store_;
    QTcpSocket* socket_ = nullptr;
    DialTarget target_;
    bool up_ = false;
    QTimer timeout_;
    // Counts calls and hang-ups, so that a late event can tell that its call has ended.
    quint64 call_ = 0;
};

}  // namespace tavolin
