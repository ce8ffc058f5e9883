/*
 * Decides whether a TLS server's certificate is accepted, refused or put to the user, and keeps
 * the fingerprints of accepted ones. judgeCertificate() takes the verification errors and the
 * fingerprint CertificateStore::remembered() found, and returns a verdict with its text; it stores
 * nothing itself. CertificateStore::remember() writes an accepted fingerprint to the settings
 * file. The helpers at the top turn fingerprints, names and dates into text for the user, escaping
 * names because the server chose them.
 */
#include "modem/certificate_check.h"

#include <QCryptographicHash>
#include <QLocale>
#include <algorithm>
#include <utility>

#include "settings/settings_file.h"
#include "settings/settings_store.h"

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

// Verification failures that say only that nobody vouches for the certificate: the user may
// vouch for it instead.
bool isUntrusted(QSslError::SslError error) {
    switch (error) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        // A certificate made out for another host is thus asked about, not refused outright.
        case QSslError::HostNameMismatch:
            return true;
        // A kind of error not listed above makes judgeCertificate() refuse, so a new kind is
        // refused until it is added here.
        default:
            return false;
    }
}

bool contains(const QList<QSslError>& errors, QSslError::SslError kind) {
    return std::any_of(errors.begin(), errors.end(),
                       [kind](const QSslError& e) { return e.error() == kind; });
}

// "AB:CD:..." as fingerprints are usually shown and published.
QString shownFingerprint(const QString& fingerprint) {
    // Drops the "sha256:" prefix: "sha256:ab12" becomes "AB:12". Without a colon indexOf() gives
    // -1, so the text is taken from position 0, whole.
    const QString hex = fingerprint.mid(fingerprint.indexOf(u':') + 1).toUpper();
    QStringList pairs;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        pairs << hex.mid(i, 2);
    }
    return pairs.join(u':');
}

QString hex(char32_t point, int digits) {
    return QString::number(point, 16).toUpper().rightJustified(digits, u'0');
}

// A name as the user reads it: cut to a sane length, with what cannot be seen, or would break
// the question's lines, shown as an escape.
QString shownName(const QString& name) {
    constexpr qsizetype Length = 64;
    QString shown;
    for (const char32_t point : name.toUcs4()) {
        QString piece;
        if (point == U'\\') {
            // Doubled, so that a backslash in the name cannot be mistaken for the start of an
            // escape made here.
            piece = u"\\\\"_s;
        } else if (point < 0x20 || point == 0x7f) {
            // A line feed becomes \x0A, so a name cannot add lines to the question.
            piece = u"\\x"_s + hex(point, 2);
        } else if (!QChar::isPrint(point) || QChar::category(point) == QChar::Separator_Line ||
                   QChar::category(point) == QChar::Separator_Paragraph) {
            piece = u"\\u{"_s + hex(point, 4) + u'}';
        } else {
            piece = QString::fromUcs4(&point, 1);
        }
        // Measured with the whole piece, so an escape is never cut in the middle. The ellipsis
        // comes on top of Length: the result has at most 65 UTF-16 units.
        if (shown.size() + piece.size() > Length) {
            return shown + u'\u2026';
        }
        shown += piece;
    }
    return shown;
}

// The names a certificate is made out for, as few as the question has room for.
QString namesOf(const QSslCertificate& certificate) {
    constexpr qsizetype Shown = 5;
    QStringList names;
    const auto alternatives = certificate.subjectAlternativeNames();
    for (auto it = alternatives.begin(); it != alternatives.end(); ++it) {
        names << it.value();
    }
    // The common name counts only when the certificate lists no alternative names.
    if (names.isEmpty()) {
        names = certificate.subjectInfo(QSslCertificate::CommonName);
    }
    if (names.isEmpty()) {
        return u"no name"_s;
    }
    QStringList shown;
    // first() must not be asked for more than the list holds, hence the min(). Seven names give
    // five and " and 2 more".
    for (const QString& name : names.first(std::min(Shown, names.size()))) {
        shown << shownName(name);
    }
    if (names.size() > Shown) {
        return shown.join(u", "_s) + u" and %1 more"_s.arg(names.size() - Shown);
    }
    return shown.join(u", "_s);
}

QString date(const QDateTime& when) {
    // The C locale keeps the month names English, like the sentence around them, whatever the
    // user's locale is.
    return QLocale::c().toString(when.toUTC(), u"d MMMM yyyy, hh:mm 'UTC'"_s);
}

CertificateVerdict refuse(QString text, const QString& reason) {
    return {CertificateVerdict::Kind::Refuse, std::move(text), u"certificate refused: "_s + reason};
}

}  // namespace

QString certificateFingerprint(const QSslCertificate& certificate) {
    // The digest covers the whole certificate, so a renewed one has another fingerprint even when
    // its key is the same. toHex() gives lower case, which the exact comparisons in
    // judgeCertificate() depend on.
    return u"sha256:"_s +
           QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

CertificateStore::CertificateStore(SettingsStore* settings) : settings_(settings) {}

QString CertificateStore::remembered(const QString& hostPort) const {
    if (settings_ == nullptr) {
        return {};
    }
    const auto entries = settings_->LoadSettings().settings.certificates;
    for (const auto& [key, fingerprint] : entries) {
        // Host names do not depend on letter case, so neither does the lookup. The first matching
        // entry wins.
        if (key.compare(hostPort, Qt::CaseInsensitive) == 0) {
            // An entry typed in upper case still equals what certificateFingerprint() returns.
            return fingerprint.toLower();
        }
    }
    return {};
}

QString CertificateStore::remember(const QString& hostPort, const QString& fingerprint) const {
    if (settings_ == nullptr) {
        return u"There is no settings file to remember it in."_s;
    }
    // Reading it makes the file when it is missing.
    const LoadResult current = settings_->LoadSettings();
    // A file that was read with a warning is not rewritten; the warning goes back to the caller.
    if (!current.warning.isEmpty()) {
        return current.warning;
    }
    // The entries are made of the section as the file holds it while it is rewritten, so that
    // a certificate another copy of the program accepted meanwhile stays.
    return settings_->UpdateSettingsSection(
        QString::fromLatin1(Section), [&](const LoadedSettings& now) {
            QStringList entries;
            bool replaced = false;
            for (const auto& [key, value] : now.certificates) {
                const bool same = key.compare(hostPort, Qt::CaseInsensitive) == 0;
                // Every entry that matches gets the new fingerprint and keeps its own spelling of
                // the key, so remembered() finds the new value even if the host is listed twice.
                entries << key + u'=' + (same ? fingerprint : value);
                replaced = replaced || same;
            }
            if (!replaced) {
                entries << hostPort + u'=' + fingerprint;
            }
            return entries;
        });
}

CertificateVerdict judgeCertificate(const QString& host, const QString& hostPort,
                                    const QSslCertificate& certificate,
                                    const QList<QSslError>& errors, const QString& remembered) {
    const QString fingerprint = certificateFingerprint(certificate);
    // Checked before the errors are looked at: a changed certificate is refused even when the
    // system itself would accept the new one.
    if (!remembered.isEmpty() && remembered != fingerprint) {
        return refuse(
            u"The certificate of %1 has changed since you accepted it.\n\n"
            "Accepted:\n%2\n\nShown now:\n%3\n\n"
            "Someone may be listening in between, so Tavolin did not connect. If the server's "
            "operators really replaced their certificate, delete the line for %1 from the "
            "[Certificates] section of %4 and dial again."_s.arg(
                hostPort, shownFingerprint(remembered), shownFingerprint(fingerprint),
                QLatin1String(SettingsFile::FileName)),
            u"it changed since it was accepted"_s);
    }
    // Comes before the remembered fingerprint is honored, so an accepted certificate is refused
    // once it has expired.
    if (contains(errors, QSslError::CertificateExpired)) {
        return refuse(u"The certificate of %1 expired on %2, so Tavolin did not connect."_s.arg(
                          hostPort, date(certificate.expiryDate())),
                      u"it has expired"_s);
    }
    if (contains(errors, QSslError::CertificateNotYetValid)) {
        return refuse(
            u"The certificate of %1 is not valid before %2, so Tavolin did not connect."_s.arg(
                hostPort, date(certificate.effectiveDate())),
            u"it is not valid yet"_s);
    }
    // One error outside isUntrusted() is enough to refuse, however many others the user could have
    // accepted.
    QStringList unusable;
    for (const QSslError& error : errors) {
        if (!isUntrusted(error.error())) {
            unusable << error.errorString();
        }
    }
    if (!unusable.isEmpty()) {
        return refuse(
            u"The certificate of %1 cannot be used, so Tavolin did not connect:\n%2"_s.arg(
                hostPort, unusable.join(u'\n')),
            u"it cannot be used"_s);
    }
    // The errors still left are ones the user may accept, so a matching fingerprint settles them.
    // The empty verdict has the default kind, Accept.
    if (errors.isEmpty() || remembered == fingerprint) {
        return {};
    }
    // At least one error is left here, and it is either a host name mismatch or another untrusted
    // kind, so the list never stays empty.
    QStringList reasons;
    // Self-signed and unknown authority exclude each other in the text; a certificate that is only
    // made out for another host gets neither.
    if (contains(errors, QSslError::SelfSignedCertificate)) {
        reasons << u"it is signed by the server itself"_s;
    } else if (std::any_of(errors.begin(), errors.end(), [](const QSslError& e) {
                   return e.error() != QSslError::HostNameMismatch;
               })) {
        reasons << u"it is signed by an authority this system does not know"_s;
    }
    if (contains(errors, QSslError::HostNameMismatch)) {
        // Added to the reason above, if there is one. arg() with several arguments replaces the
        // markers in one pass, so a "%2" inside a certificate's name stays plain text.
        reasons << u"it is made out for %1, not for %2"_s.arg(namesOf(certificate), host);
    }
    // A self-signed certificate for another host gives both reasons, joined by "; ". The short
    // reason stays empty, as nothing has been refused.
    return {CertificateVerdict::Kind::Ask,
            u"The server %1 shows a certificate this system does not trust: %2.\n\n"
            "SHA-256 fingerprint:\n%3\n\n"
            "Compare it with the fingerprint the server's operators publish. Connect, and "
            "accept this certificate for %1 from now on?"_s.arg(hostPort, reasons.join(u"; "_s),
                                                                shownFingerprint(fingerprint)),
            {}};
}

}  // namespace tavolin
