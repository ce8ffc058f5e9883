/*
 * Dials TLS servers on the loopback address and checks whether the modem accepts a certificate,
 * asks about it or refuses it, and what the settings file holds afterwards. A test hands the
 * callback of a User to the modem through setupFor; the modem's prompts are gathered there, and
 * the answer goes back from a timer. All tests share one store and one directory, so init writes
 * the settings file anew and cleanup removes it, which keeps an accepted certificate from staying
 * on record for the next test. The two certificates used by several tests are made once, in
 * initTestCase.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "hostile_certificate_names.h"
#include "local_server.h"
#include "modem_terminal.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"
#include "test_certificates.h"
#include "test_files.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

// Lets Credentials be a column of a test table. The macro has to stand outside any namespace,
// hence the full name.
Q_DECLARE_METATYPE(tavolin::testing::Credentials)

namespace {

// The prompts the modem showed, answered as the test says.
struct User {
    QList<CertificatePrompt> prompts;
    bool accepts = true;
    bool answers = true;  // false: the question stays open
    // Kept after the prompt, so that a test can answer when it likes, even once the call is over.
    std::function<void(bool)> pendingAnswer;

    // The callback refers to this object, so a User has to outlive the modem that holds it. The
    // tests declare the User before the terminal for that reason.
    CertificateCallback callback() {
        return [this](const CertificatePrompt& prompt, std::function<void(bool)> answer) {
            prompts << prompt;
            // Such a prompt only tells the user of a refusal: it is recorded, but there is nothing
            // to answer.
            if (!prompt.question) {
                return;
            }
            pendingAnswer = answer;
            // The timer's function gets copies of the answer and of accepts, so it does not use
            // this object when it fires, and a later change of accepts does not alter an answer
            // already on its way.
            if (answers) {
                // Answered later, as a message box is.
                QTimer::singleShot(20, [answer, accepted = accepts] { answer(accepted); });
            }
        };
    }
};

QByteArray tlsAddress(const LocalServer& server) {
    return "tls:" + server.address();
}

// The fingerprint as the question shows it: "AB:CD:...".
QString shownFingerprint(const QSslCertificate& certificate) {
    // Bytes 00 and ff, for example, become "00:FF".
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

}  // namespace

class TestModemTls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unknownCertificateIsAskedAboutOnceAndRemembered();
    void certificateAcceptedInOneWindowIsTrustedInAnother();
    void doubtfulCertificateEndsTheCall_data();
    void doubtfulCertificateEndsTheCall();
    void hostileNamesCannotForgeTheQuestion_data();
    void hostileNamesCannotForgeTheQuestion();
    void trustedCertificateConnectsWithoutQuestion();
    void typingWhileAskedEndsTheCall();
    void silentServerHasNoAnswer();
    void plainServerHasNoCarrier();

private:
    ModemSetup setupFor(User& user) const;
    QByteArray settingsFile() const;
    QString fingerprintOf(const Credentials& credentials) const;

    CertificateMaker maker_;
    Credentials localhost_;
    Credentials other_;
    QTemporaryDir directory_;
    // Mutable because setupFor is const and still hands out a pointer to it. It has to stay below
    // directory_: members are initialised in the order of their declaration, and this one needs
    // the path.
    mutable tavolin::SettingsStore store_{directory_.path()};
};

void TestModemTls::initTestCase() {
    if (!QSslSocket::supportsSsl()) {
        // A skip in initTestCase skips all the tests of the class.
        QSKIP("no TLS backend");
    }
    QVERIFY(maker_.isValid());
    // Both are made out for the address the servers listen on, so neither is doubtful for its
    // name. other_ plays the changed certificate of a known host.
    localhost_ = maker_.selfSigned(u"localhost-a"_s, u"IP:127.0.0.1"_s);
    other_ = maker_.selfSigned(u"localhost-b"_s, u"IP:127.0.0.1"_s);
    QVERIFY(!localhost_.certificate.isNull() && !localhost_.key.isNull());
    QVERIFY(!other_.certificate.isNull());
}

void TestModemTls::init() {
    // The entry for another host is there to show that adding a certificate keeps the rest of the
    // section.
    QVERIFY(writeFile(QDir(directory_.path()).filePath(u"TAVOLIN.INI"_s),
                      SettingsFile::defaultContent() +
                          "[Certificates]\r\nother.example.org:992=sha256:00ff\r\n\r\n"));
}

void TestModemTls::cleanup() {
    QFile::remove(QDir(directory_.path()).filePath(u"TAVOLIN.INI"_s));
}

ModemSetup TestModemTls::setupFor(User& user) const {
    ModemSetup setup;
    setup.identity = u"Tavolin 0.9.2"_s;
    setup.settings = &store_;
    setup.askUser = user.callback();
    return setup;
}

QByteArray TestModemTls::settingsFile() const {
    return readFile(QDir(directory_.path()).filePath(u"TAVOLIN.INI"_s));
}

// The form used in the settings file: "sha256:" followed by the hex digits without colons, unlike
// shownFingerprint.
QString TestModemTls::fingerprintOf(const Credentials& credentials) const {
    return certificateFingerprint(credentials.certificate);
}

void TestModemTls::unknownCertificateIsAskedAboutOnceAndRemembered() {
    LocalServer server(localhost_.certificate, localhost_.key);
    User user;
    ModemTerminal terminal(setupFor(user));

    terminal.type("ATDT " + tlsAddress(server));
    QVERIFY(server.waitForClient());
    QVERIFY(terminal.waitFor("\r\nCONNECT 9600\r\n"));
    QCOMPARE(user.prompts.size(), 1);
    QVERIFY(user.prompts[0].question);
    // mid(7) cuts off "sha256:". Only the first four digits are looked for: 3fa2, say, as 3F:A2.
    const QString shown = fingerprintOf(localhost_).mid(7).toUpper();
    QVERIFY(user.prompts[0].text.contains(shown.left(2) + u':' + shown.mid(2, 2)));
    QVERIFY(user.prompts[0].text.contains(u"signed by the server itself"_s));
    // The other entries of the section stay.
    const QByteArray entry = "127.0.0.1:" + QByteArray::number(server.port()) + '=' +
                             fingerprintOf(localhost_).toLatin1() + "\r\n";
    // Compares the whole file, so the new entry must come after the old one, inside the same
    // section, with everything else left alone.
    QCOMPARE(settingsFile(), SettingsFile::defaultContent() +
                                 "[Certificates]\r\nother.example.org:992=sha256:00ff\r\n" + entry +
                                 "\r\n");

    // Telnet works inside TLS as on a plain call.
    server.send("\xff\xfd\x18Welcome\r\n");
    QVERIFY(terminal.waitFor("Welcome\r\n"));
    terminal.modem.write("QUIT\r");
    // Three bytes that refuse the terminal type, four letters and the line end make nine.
    QCOMPARE(server.receive(9), "\xff\xfc\x18QUIT\r\n");
    server.hangUp();
    QVERIFY(terminal.waitFor("\r\nNO CARRIER\r\n"));

    // The second call is not asked about.
    terminal.take();
    // The same server still listens on the same port. That matters, because entries are kept by
    // host and port.
    terminal.type("ATDT " + tlsAddress(server));
    QVERIFY(terminal.waitFor("\r\nCONNECT 9600\r\n"));
    QCOMPARE(user.prompts.size(), 1);
}

void TestModemTls::certificateAcceptedInOneWindowIsTrustedInAnother() {
    // Two windows' modems on the program's one settings store, both up before either dials.
    LocalServer server(localhost_.certificate, localhost_.key);
    User first;
    User second;
    ModemTerminal firstTerminal(setupFor(first));
    // Made before the first call stores the certificate, so this modem cannot know it from its
    // start: it has to find the new entry when it dials.
    ModemTerminal secondTerminal(setupFor(second));

    firstTerminal.type("ATDT " + tlsAddress(server));
    QVERIFY(firstTerminal.waitFor("\r\nCONNECT 9600\r\n"));
    QCOMPARE(first.prompts.size(), 1);
    server.hangUp();
    QVERIFY(firstTerminal.waitFor("\r\nNO CARRIER\r\n"));

    secondTerminal.type("ATDT " + tlsAddress(server));
    QVERIFY(secondTerminal.waitFor("\r\nCONNECT 9600\r\n"));
    QCOMPARE(second.prompts.size(), 0);
}

// A changed or expired certificate is refused with a notice and no question, while an unknown or
// wrongly named one is put to the user. Either way one prompt is shown and the call ends.
void TestModemTls::doubtfulCertificateEndsTheCall_data() {
    QTest::addColumn<Credentials>("credentials");
    QTest::addColumn<bool>("remembered");   // the host already has another certificate
    QTest::addColumn<bool>("question");     // asked about (and declined), else refused
    QTest::addColumn<QStringList>("told");  // in the prompt; "{host}" is the server's host:port

    QTest::newRow("declined") << localhost_ << false << true << QStringList{};
    QTest::newRow("changed") << other_ << true << false
                             << QStringList{u"has changed"_s, u"{host}"_s};
    QTest::newRow("expired") << maker_.expired(u"expired"_s) << false << false
                             << QStringList{u"expired"_s};
    QTest::newRow("wrong name")
        << maker_.selfSigned(u"wrong.example.org"_s, u"DNS:wrong.example.org"_s) << false << true
        << QStringList{u"made out for wrong.example.org, not for 127.0.0.1"_s};
}

void TestModemTls::doubtfulCertificateEndsTheCall() {
    QFETCH(Credentials, credentials);
    QFETCH(bool, remembered);
    QFETCH(bool, question);
    QFETCH(QStringList, told);
    QVERIFY(!credentials.certificate.isNull());
    LocalServer server(credentials.certificate, credentials.key);
    const QString hostPort = u"127.0.0.1:"_s + QString::number(server.port());
    if (remembered) {
        // The entry needs the server's port, which is known only now. It records localhost_ while
        // the server presents other_, so the fingerprints differ.
        QCOMPARE(SettingsFile(directory_.path())
                     .UpdateSettingsSection(u"[Certificates]"_s,
                                            {hostPort + u'=' + fingerprintOf(localhost_)}),
                 QString());
    }
    // Read after the entry above is written, as this is the state the call must leave unchanged.
    const QByteArray before = settingsFile();
    User user;
    user.accepts = false;
    ModemTerminal terminal(setupFor(user));

    terminal.type("ATDT " + tlsAddress(server));
    QVERIFY(terminal.waitFor("\r\nNO CARRIER\r\n"));
    QCOMPARE(user.prompts.size(), 1);
    QCOMPARE(user.prompts[0].question, question);
    for (const QString& text : told) {
        // The port was not known when the table was filled, so "{host}" is replaced here.
        // replace() changes its string, hence the copy of the const text.
        QVERIFY2(user.prompts[0].text.contains(QString(text).replace(u"{host}"_s, hostPort)),
                 qPrintable(user.prompts[0].text));
    }
    // Nothing is learnt from the call; a remembered certificate stays.
    QCOMPARE(settingsFile(), before);
    // Checks the preparation itself: the old fingerprint is on file only in the row that put it
    // there.
    QCOMPARE(before.contains(fingerprintOf(localhost_).toLatin1()), remembered);
    // The reply may still have the NO CARRIER and the echo in front, so only its last six
    // characters are compared.
    QCOMPARE(terminal.command("AT").right(6), "\r\nOK\r\n");
}

// In the last row the control characters are expected as visible text: a tab as the four
// characters \x09. The name has one backslash, written as four in C++ and two in the
// configuration, and is shown with two, so a name cannot imitate such an escape. The literal is
// split after \x01 because the d would count as a hex digit.
void TestModemTls::hostileNamesCannotForgeTheQuestion_data() {
    QTest::addColumn<QString>("subjectAltName");
    QTest::addColumn<QString>("shownNames");  // a pattern

    for (const HostileCertificateNames& names : hostileCertificateNames()) {
        QTest::newRow(names.row) << names.subjectAltName << names.shownNames;
    }
    // The configuration openssl reads takes a backslash as an escape.
    QTest::newRow("control characters")
        << u"DNS:a\tb\x1b[2Jc\x01"_s + u"d\\\\e\x7fg"_s
        << QRegularExpression::escape(u"a\\x09b\\x1B[2Jc\\x01d\\\\e\\x7Fg"_s);
}

void TestModemTls::hostileNamesCannotForgeTheQuestion() {
    QFETCH(QString, subjectAltName);
    QFETCH(QString, shownNames);
    const Credentials hostile = maker_.selfSigned(u"hostile"_s, subjectAltName);
    QVERIFY(!hostile.certificate.isNull());
    LocalServer server(hostile.certificate, hostile.key);
    User user;
    user.accepts = false;
    ModemTerminal terminal(setupFor(user));

    terminal.type("ATDT " + tlsAddress(server));
    QVERIFY(terminal.waitFor("\r\nNO CARRIER\r\n"));
    QCOMPARE(user.prompts.size(), 1);
    QVERIFY(user.prompts[0].question);
    const QString text = user.prompts[0].text;
    const QRegularExpression names(u"made out for "_s + shownNames +
                                   u", not for 127\\.0\\.0\\.1\\."_s);
    // On failure at most 2000 characters are printed, as the names may be very long.
    QVERIFY2(text.contains(names), qPrintable(text.left(2000)));
    // The real fingerprint, in full, on its own line under its heading.
    QVERIFY(text.contains(u"\n\nSHA-256 fingerprint:\n"_s + shownFingerprint(hostile.certificate) +
                          u"\n\n"_s));
    // The fingerprint part checked above has all five line ends, three around its heading and two
    // after the digits, so the names have added no line.
    QCOMPARE(text.count(u'\n'), 5);
    // isPrint is false for control characters and also for invisible format characters, such as
    // those that turn the direction of writing.
    QVERIFY(
        std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'\n' || c.isPrint(); }));
    // The fingerprint alone takes 95 characters, 64 digits and 31 colons. The limit means that
    // long or numerous names must be shortened.
    QVERIFY(text.size() < 1000);
}

void TestModemTls::trustedCertificateConnectsWithoutQuestion() {
    const auto [authority, leaf] = maker_.signedByAuthority();
    QVERIFY(!authority.isNull() && !leaf.certificate.isNull());
    LocalServer server(leaf.certificate, leaf.key);
    User user;
    ModemSetup setup = setupFor(user);
    // Adds the authority that signed the server's certificate to those this modem accepts.
    setup.additionalAuthorities = {authority};
    ModemTerminal terminal(setup);
    const QByteArray before = settingsFile();

    terminal.type("ATDT " + tlsAddress(server));
    QVERIFY(terminal.waitFor("\r\nCONNECT 9600\r\n"));
    QVERIFY(user.prompts.isEmpty());
    // Trust that comes from an authority is not written down: the file gets no entry for the host.
    QCOMPARE(settingsFile(), before);
}

void TestModemTls::typingWhileAskedEndsTheCall() {
    LocalServer server(localhost_.certificate, localhost_.key);
    User user;
    user.answers = false;
    ModemTerminal terminal(setupFor(user));
    const QByteArray before = settingsFile();

    terminal.type("ATDT " + tlsAddress(server));
    // Waits for the prompt itself, since the open question puts nothing on the terminal to wait
    // for.
    QVERIFY(runUntil([&] { return !user.prompts.isEmpty(); }));
    terminal.modem.write("\r");
    QVERIFY(terminal.waitFor("\r\nNO CARRIER\r\n"));
    // A late yes belongs to a call that is over.
    user.pendingAnswer(true);
    // Gives a late yes that was wrongly taken the time to write an entry or show a CONNECT.
    runEventLoopFor(50);
    QCOMPARE(settingsFile(), before);
    QVERIFY(!terminal.take().contains("CONNECT"));
}

void TestModemTls::silentServerHasNoAnswer() {
    LocalServer server;  // takes the call, never begins TLS
    User user;
    ModemTerminal terminal(setupFor(user));
    // S7 covers the TLS handshake as well: the connection is taken, yet the call still ends as
    // unanswered after one second.
    terminal.command("ATS7=1");
    terminal.type("ATDT " + tlsAddress(server));
    QVERIFY(terminal.waitFor("\r\nNO ANSWER\r\n"));
    QVERIFY(user.prompts.isEmpty());
}

void TestModemTls::plainServerHasNoCarrier() {
    LocalServer server;
    User user;
    ModemTerminal terminal(setupFor(user));
    terminal.type("ATDT " + tlsAddress(server));
    QVERIFY(server.waitForClient());
    // Text where the handshake is due makes TLS fail, which gives NO CARRIER, not the NO ANSWER of
    // a server that stays silent.
    server.send("Welcome, this is no TLS.\r\n");
    QVERIFY(terminal.waitFor("\r\nNO CARRIER\r\n"));
}

QTEST_GUILESS_MAIN(TestModemTls)
#include "tst_modem_tls.moc"
