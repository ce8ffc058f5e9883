#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <functional>

namespace tavolin {

class SettingsStore;

// What the modem needs the user to read: a question (connect and remember this certificate?)
// or the reason a certificate was refused. The text is plain text, to be shown as it is: it
// quotes the certificate, which the server chose.
struct CertificatePrompt {
    bool question = false;
    QString text;
};

// Shows `prompt` to the user without waiting; `answer` gets true when the user agreed to a
// question. It may be called later, or never.
using CertificateCallback =
    std::function<void(const CertificatePrompt& prompt, std::function<void(bool)> answer)>;

// "sha256:" and the certificate's SHA-256 digest in lower-case hexadecimal, as remembered.
QString certificateFingerprint(const QSslCertificate& certificate);

// The certificates the user accepted, one per "host:port", in the settings file's
// "[Certificates]" section.
class CertificateStore {
public:
    static constexpr auto Section = "[Certificates]";

    // Without settings nothing is remembered, and nothing can be.
    explicit CertificateStore(SettingsStore* settings);

    // The fingerprint remembered for `hostPort`; empty when there is none.
    QString remembered(const QString& hostPort) const;
    // Remembers `fingerprint` for `hostPort`, keeping every other entry of the section as the
    // file holds it now. Returns a warning for the user when it could not be stored.
    QString remember(const QString& hostPort, const QString& fingerprint) const;

private:
    SettingsStore* settings_;
};

// What to do with the certificate a TLS server showed.
struct CertificateVerdict {
    enum class Kind { Accept, Ask, Refuse };
    Kind kind = Kind::Accept;
    QString text;  // the question, or why it is refused
    // A refusal in a few words, for the status strip: "certificate refused: ...".
    QString reason;
};

// Judges `certificate` of the server dialed as `host` and `hostPort` from the verification
// `errors` and the fingerprint remembered for it (empty if none): a remembered certificate is
// taken again, a changed one refused; one the system does not trust is asked about; one that
// has expired or cannot serve is refused.
CertificateVerdict judgeCertificate(const QString& host, const QString& hostPort,
                                    const QSslCertificate& certificate,
                                    const QList<QSslError>& errors, const QString& remembered);

}  // namespace tavolin
