/*
 * Runs the Connect dialog against a live secret store in a private session and checks where the
 * key that seals passwords ends up. Each test points the window at its own service name, opens the
 * dialog, waits until its buttons are enabled, and then compares the dialog's note with the key
 * file on disk and with readSecret(), which asks the store directly. One test starts with no key
 * at all, the other with a key already in the file. initTestCase() skips both when no such store
 * answers.
 */
#include <qt6keychain/keychain.h>

#include <QDeadlineTimer>

#include "character_session.h"
#include "characters/key_stores.h"
#include "characters/password_keys.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

// Reads an entry of the secret store; nullopt with `error` set when the store did not answer.
std::optional<QByteArray> readSecret(const QString& service, QString* error) {
    // No owner is given because a QtKeychain job deletes itself after it has finished.
    auto* job = new QKeychain::ReadPasswordJob(service);
    // With the fallback on, QtKeychain could answer from plain settings where no store is running,
    // and the test would take that for the store.
    job->setInsecureFallback(false);
    job->setKey(QLatin1String(SecretServiceStore::KeyName));
    bool done = false;
    std::optional<QByteArray> secret;
    QObject::connect(job, &QKeychain::Job::finished, [&](QKeychain::Job* finished) {
        done = true;
        if (finished->error() == QKeychain::NoError) {
            secret = QByteArray::fromBase64(job->textData().toLatin1());
        } else if (finished->error() == QKeychain::EntryNotFound) {
            // An empty array is still an answer: the store is there and has no such entry. That
            // keeps it apart from nullopt, so initTestCase() can probe with a name that was never
            // saved.
            secret = QByteArray();
        } else {
            *error = finished->errorString();
        }
    });
    job->start();
    QDeadlineTimer deadline(10000);
    // The answer comes in through the event loop, so a plain sleep here would hold it back until
    // the deadline.
    while (!done && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!done) {
        *error = u"no answer within 10 seconds"_s;
    }
    return secret;
}

}  // namespace

class TestKeyring : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void initTestCase();
    void secretStoreHoldsTheKey();
    void keyFileOfAnEarlierRunStillOpens();
};

void TestKeyring::initTestCase() {
    if (qgetenv("TAVOLIN_PRIVATE_KEYRING") != "login") {
        QSKIP(
            "No private secret store: this test runs under with_keyring.sh, which needs "
            "dbus-run-session and gnome-keyring-daemon.");
    }
    QString error;
    if (!readSecret(u"Tavolin probe"_s, &error)) {
        QSKIP(qPrintable(u"The private secret store did not answer: "_s + error));
    }
}

void TestKeyring::secretStoreHoldsTheKey() {
    const QString service = u"Tavolin test"_s;
    CharacterSession s;
    // Set before the dialog opens. The other test uses a different name, so the key saved here
    // cannot turn up there.
    s.window->keyPlaces().secretService = service;
    QVERIFY(writeFile(s.settingsPath(), settings("[Characters]\r\n\r\n")));
    Form5* form = s.openDialog();
    QTRY_VERIFY(form->Command1->isEnabled());
    QCOMPARE(keyNote(form),
             u"The first password saved makes the key that protects it, in the desktop's secret "
             u"store."_s);
    QStringList seen;
    for (const QString& step : {u"name:Zed"_s, u"password:z"_s, u"add"_s}) {
        act(s, step, seen);
    }
    // Saving waits on the store without holding the window; then the key is there, not in a file.
    QTRY_VERIFY(form->Command4->isEnabled());
    QVERIFY(seen.isEmpty());
    QCOMPARE(keyNote(form),
             u"Passwords are protected with the key in the desktop's secret store."_s);
    QVERIFY(!QFile::exists(s.keyFile()));
    QString error;
    const auto key = readSecret(service, &error);
    QVERIFY2(key && key->size() == PasswordProtector::KeyBytes, qPrintable(error));
    PasswordProtector protector;
    protector.setKeys(*key);
    // From a line such as "Zed,box" the first section() keeps what follows "Zed,", and the second
    // cuts it at the line's end, which leaves the box alone.
    const QString stored = QString::fromUtf8(readFile(s.settingsPath()))
                               .section(u"Zed,"_s, 1)
                               .section(u"\r\n"_s, 0, 0);
    // Opening the box with the key just read shows that the store holds the very key that sealed
    // it.
    QCOMPARE(protector.open(stored, u"Zed"_s), std::optional<QString>(u"z"_s));

    click(form->Command2);
    QTRY_VERIFY(!s.form5());
    form = s.openDialog();
    QTRY_VERIFY(form->Command1->isEnabled());
    QCOMPARE(form->Combo2->text(), u"z"_s);
    QCOMPARE(readSecret(service, &error), key);  // found, never made anew
}

void TestKeyring::keyFileOfAnEarlierRunStillOpens() {
    // A run without the secret store kept its key in the file; the store answers now.
    const QString service = u"Tavolin test 2"_s;
    CharacterSession s;
    PasswordProtector old;
    old.setKeys(QByteArray(PasswordProtector::KeyBytes, 'f'));
    QVERIFY(writeKey(s.keyFile(), QByteArray(PasswordProtector::KeyBytes, 'f')));
    // The same 32 'f' bytes seal Bob's password and fill the key file, and both files are in place
    // before the dialog opens and looks for a key.
    QVERIFY(writeFile(s.settingsPath(),
                      settings("[Characters]\r\nBob," + old.protect(u"pw1"_s, u"Bob"_s).toLatin1() +
                               "\r\n\r\n")));
    s.window->keyPlaces().secretService = service;
    Form5* form = s.openDialog();
    QTRY_VERIFY(form->Command1->isEnabled());
    QCOMPARE(form->Combo2->text(), u"pw1"_s);
    // The key file answers for the passwords it protected and stays the home of the key.
    QCOMPARE(keyNote(form),
             u"Passwords are protected with the key in the file "_s + s.keyFile() + u'.');
    QString error;
    // An empty array, not nullopt: the store did answer, and opening the dialog put no copy of the
    // file's key there.
    QCOMPARE(readSecret(service, &error), std::optional<QByteArray>(QByteArray()));
}

QTEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
