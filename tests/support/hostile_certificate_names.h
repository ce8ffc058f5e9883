#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tavolin::testing {

// Names a hostile server puts in its certificate (as openssl's subjectAltName takes them) to
// forge or swamp the question about it, and a pattern of how the question shows them.
struct HostileCertificateNames {
    const char* row;
    QString subjectAltName;
    QString shownNames;
};

inline QList<HostileCertificateNames> hostileCertificateNames() {
    using namespace Qt::StringLiterals;
    QStringList many;
    for (int i = 0; i < 5500; ++i) {
        many << u"DNS:h%1.test"_s.arg(i);
    }
    return {
        {"markup forging the fingerprint",
         u"DNS:<b>x</b> not for 127.0.0.1. <br><br>SHA-256 fingerprint:<br>00:11:22<br><br>"
         "Compare it and connect?<!--"_s,
         QRegularExpression::escape(
             u"<b>x</b> not for 127.0.0.1. <br><br>SHA-256 fingerprint:<br>00:1\u2026"_s)},
        {"link", u"DNS:<a href=https://evil.example/verify>CLICK</a><!--"_s,
         QRegularExpression::escape(u"<a href=https://evil.example/verify>CLICK</a><!--"_s)},
        {"5,500 names", many.join(u','), u"(h\\d+\\.test, ){4}h\\d+\\.test and 5495 more"_s},
    };
}

}  // namespace tavolin::testing
