#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <utility>

namespace tavolin::testing {

struct Credentials {
    QSslCertificate certificate;
    QSslKey key;
};

// Certificates made for the test with the openssl program.
class CertificateMaker {
public:
    bool isValid() const { return directory_.isValid(); }

    // A certificate signed by its own key, for `subjectAltName` ("IP:127.0.0.1").
    Credentials selfSigned(const QString& name, const QString& subjectAltName, int days = 2);
    // A certificate for 127.0.0.1 whose time ran out a day ago.
    Credentials expired(const QString& name);
    // An authority, and a certificate for 127.0.0.1 that it signed.
    std::pair<QSslCertificate, Credentials> signedByAuthority();

private:
    QString path(const QString& name) const { return directory_.filePath(name); }
    void run(const QStringList& arguments);
    Credentials load(const QString& name) const;

    QTemporaryDir directory_;
};

}  // namespace tavolin::testing
