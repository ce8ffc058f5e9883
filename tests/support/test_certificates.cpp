/*
 * Runs the openssl program to write keys and certificates into one temporary directory, then reads
 * them back as Qt objects. The public makers build their files through run and pass a base name to
 * load, which expects name.key and name.pem. A failed run is only logged, and files that are
 * missing come back as a null certificate or key.
 */
#include "test_certificates.h"

#include <QDebug>
#include <QFile>
#include <QProcess>

namespace tavolin::testing {

using namespace Qt::StringLiterals;

Credentials CertificateMaker::selfSigned(const QString& name, const QString& subjectAltName,
                                         int days) {
    // -nodes leaves the key unencrypted, so load can read it without a passphrase.
    run({u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
         u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-keyout"_s, path(name + u".key"),
         u"-out"_s, path(name + u".pem"), u"-days"_s, QString::number(days), u"-subj"_s,
         u"/CN=" + name, u"-addext"_s, u"subjectAltName=" + subjectAltName});
    return load(name);
}

Credentials CertificateMaker::expired(const QString& name) {
    run({u"req"_s, u"-new"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
         u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-keyout"_s, path(name + u".key"),
         u"-out"_s, path(name + u".csr"), u"-subj"_s, u"/CN=127.0.0.1"_s});
    run({u"x509"_s, u"-req"_s, u"-in"_s, path(name + u".csr"), u"-signkey"_s, path(name + u".key"),
         u"-out"_s, path(name + u".pem"), u"-days"_s, u"-1"_s});
    return load(name);
}

std::pair<QSslCertificate, Credentials> CertificateMaker::signedByAuthority() {
    run({u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
         u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-keyout"_s, path(u"ca.key"_s), u"-out"_s,
         path(u"ca.pem"_s), u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=Tavolin Test Authority"_s,
         u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s, u"-addext"_s,
         u"keyUsage=critical,keyCertSign"_s});
    run({u"req"_s, u"-new"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
         u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-keyout"_s, path(u"leaf.key"_s),
         u"-out"_s, path(u"leaf.csr"_s), u"-subj"_s, u"/CN=127.0.0.1"_s});
    // The alternative name is added at signing through this file, as the request carries none.
    QFile extensions(path(u"leaf.ext"_s));
    extensions.open(QIODevice::WriteOnly);
    extensions.write("subjectAltName=IP:127.0.0.1\n");
    extensions.close();
    run({u"x509"_s, u"-req"_s, u"-in"_s, path(u"leaf.csr"_s), u"-CA"_s, path(u"ca.pem"_s),
         u"-CAkey"_s, path(u"ca.key"_s), u"-CAcreateserial"_s, u"-out"_s, path(u"leaf.pem"_s),
         u"-days"_s, u"2"_s, u"-extfile"_s, path(u"leaf.ext"_s)});
    const auto authority = QSslCertificate::fromPath(path(u"ca.pem"_s));
    return {authority.value(0), load(u"leaf"_s)};
}

void CertificateMaker::run(const QStringList& arguments) {
    QProcess openssl;
    // openssl reports its errors on standard error; merging the channels brings them into the
    // readAll of the warning below.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(u"openssl"_s, arguments);
    if (!openssl.waitForFinished(60'000) || openssl.exitCode() != 0) {
        qWarning() << "openssl" << arguments << openssl.readAll();
    }
}

Credentials CertificateMaker::load(const QString& name) const {
    QFile key(path(name + u".key"));
    key.open(QIODevice::ReadOnly);
    // value(0) gives a null certificate when the list is empty. The key type must match the ec
    // keys that the makers ask for.
    return {QSslCertificate::fromPath(path(name + u".pem")).value(0),
            QSslKey(key.readAll(), QSsl::Ec)};
}

}  // namespace tavolin::testing
