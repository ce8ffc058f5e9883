#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "characters/key_stores.h"
#include "characters/password_keys.h"
#include "characters/password_protector.h"
#include "silent_bus.h"

using namespace tavolin;
using tavolin::testing::SilentBus;
using namespace Qt::StringLiterals;

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QByteArray sameByte(char byte) {
    return QByteArray(PasswordProtector::KeyBytes, byte);
}

// Runs PasswordKeys::find() to its end.
void findKeys(PasswordKeys& keys) {
    bool done = false;
    keys.find([&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 3 * PasswordKeys::AnswerMilliseconds);
}

QString ensureKey(PasswordKeys& keys) {
    bool done = false;
    QString problem;
    keys.ensureKey([&](const QString& why) {
        problem = why;
        done = true;
    });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 3 * PasswordKeys::AnswerMilliseconds); }();
    return problem;
}

}  // namespace

class TestPasswords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void unopenable_data();
    void unopenable();
    void otherKeysOpenButNeverProtect();
    void keyFileIsMadeOnFirstNeed_data();
    void keyFileIsMadeOnFirstNeed();
    void existingKeyIsNeverReplaced();
    void unusableKeyFile_data();
    void unusableKeyFile();
    void looseKeyFileIsKeptToItsOwner();
    void silentSecretStoreGivesWayToTheKeyFile();

private:
    SilentBus bus_;
    QTemporaryDir config_;
};

void TestPasswords::initTestCase() {
    QVERIFY(!bus_.address().isEmpty());
    // Only the test about a silent secret store asks one; it hangs rather than touch the desktop.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
}

void TestPasswords::roundTrip_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << u"hunter2"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("commas and quotes") << u"\"a,b\",\"c"_s;
    QTest::newRow("line breaks and blanks") << u" one\r\ntwo\n"_s;
    QTest::newRow("beyond Latin-1") << u"p\u00e4ss \u20ac \U0001F511"_s;
    QTest::newRow("long") << QString(5000, u'x');
}

void TestPasswords::roundTrip() {
    QFETCH(QString, password);
    PasswordProtector protector;
    protector.setKeys(PasswordProtector::newKey());
    QVERIFY(protector.canProtect());
    const QString stored = protector.protect(password);
    QVERIFY(stored.startsWith(u"tv1:"_s));
    QVERIFY(PasswordProtector::isProtected(stored));
    for (const QChar c : {u',', u'"', u'\r', u'\n', u' '}) {
        QVERIFY2(!stored.contains(c), qPrintable(stored));
    }
    QVERIFY(password.isEmpty() || !stored.contains(password));
    QCOMPARE(protector.open(stored), std::optional<QString>(password));
    // A fresh nonce each time: the same password never looks the same twice.
    QVERIFY(protector.protect(password) != stored);
}

void TestPasswords::unopenable_data() {
    QTest::addColumn<QString>("stored");
    PasswordProtector other;
    other.setKeys(sameByte('o'));
    const QString sealed = other.protect(u"secret"_s);
    QString tampered = sealed;
    tampered[10] = tampered[10] == u'A' ? u'B' : u'A';
    QTest::newRow("prefix alone") << u"tv1:"_s;
    QTest::newRow("not base64") << u"tv1:!!not*base64!!"_s;
    QTest::newRow("shorter than a nonce and seal")
        << u"tv1:"_s + QString::fromLatin1(QByteArray(10, 'z').toBase64());
    QTest::newRow("cut short") << sealed.chopped(8);
    QTest::newRow("one character changed") << tampered;
    QTest::newRow("sealed with another key") << sealed;
    QTest::newRow("binary junk") << u"tv1:\u0000\u00ff\ufffd\u20ac"_s;
    QTest::newRow("clear password") << u"hunter2"_s;
}

void TestPasswords::unopenable() {
    QFETCH(QString, stored);
    PasswordProtector protector;
    protector.setKeys(sameByte('k'));
    QCOMPARE(protector.open(stored), std::nullopt);
}

void TestPasswords::otherKeysOpenButNeverProtect() {
    PasswordProtector old;
    old.setKeys(sameByte('a'));
    const QString sealedByOld = old.protect(u"old"_s);

    PasswordProtector both;
    both.setKeys(sameByte('b'), {sameByte('a')});
    QCOMPARE(both.open(sealedByOld), std::optional<QString>(u"old"_s));
    const QString sealedByNew = both.protect(u"new"_s);
    QCOMPARE(old.open(sealedByNew), std::nullopt);

    PasswordProtector openOnly;
    openOnly.setKeys({}, {sameByte('a')});
    QVERIFY(!openOnly.canProtect());
    QCOMPARE(openOnly.open(sealedByOld), std::optional<QString>(u"old"_s));
}

void TestPasswords::keyFileIsMadeOnFirstNeed_data() {
    QTest::addColumn<int>("directoryMode");  // -1: the directory does not exist yet
    QTest::newRow("no configuration directory yet") << -1;
    QTest::newRow("directory open to others") << 0755;
}

void TestPasswords::keyFileIsMadeOnFirstNeed() {
    QFETCH(int, directoryMode);
    QTemporaryDir home;
    const QString directory = home.filePath(u"config/Tavolin"_s);
    const QString path = directory + u"/password.key"_s;
    if (directoryMode >= 0) {
        QVERIFY(QDir().mkpath(directory));
        QVERIFY(::chmod(QFile::encodeName(directory).constData(), mode_t(directoryMode)) == 0);
    }

    PasswordKeys keys({QString(), path});
    findKeys(keys);
    QVERIFY(!QFile::exists(path));  // looking never makes a key
    QVERIFY(!keys.protector().canProtect());
    QCOMPARE(
        keys.note(),
        u"The first password saved makes the key that protects it, in the file "_s + path + u'.');

    QCOMPARE(ensureKey(keys), QString());
    QVERIFY(keys.protector().canProtect());
    QCOMPARE(readFile(path).size(), PasswordProtector::KeyBytes);
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(modeOf(directory), 0700);
    QCOMPARE(keys.note(), u"Passwords are protected with the key in the file "_s + path + u'.');
    const QString stored = keys.protector().protect(u"pw"_s);

    PasswordKeys again({QString(), path});
    findKeys(again);
    QCOMPARE(again.problem(), QString());
    QCOMPARE(again.protector().open(stored), std::optional<QString>(u"pw"_s));
}

void TestPasswords::existingKeyIsNeverReplaced() {
    QTemporaryDir home;
    const QString path = home.filePath(u"password.key"_s);
    QVERIFY(writeFile(path, sameByte('e')));
    KeyFileStore store(path);
    QString problem;
    store.keep(sameByte('n'), [&](const QString& why) { problem = why; });
    QVERIFY(problem.contains(u"could not be made"_s));
    QCOMPARE(readFile(path), sameByte('e'));

    PasswordKeys keys({QString(), path});
    findKeys(keys);
    QCOMPARE(ensureKey(keys), QString());
    QCOMPARE(readFile(path), sameByte('e'));
}

void TestPasswords::unusableKeyFile_data() {
    QTest::addColumn<QByteArray>("content");  // null: a directory in the key's place
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty") << QByteArray("") << u"holds 0 bytes instead of 32"_s;
    QTest::newRow("too short") << QByteArray(10, 'k') << u"holds 10 bytes instead of 32"_s;
    QTest::newRow("too long") << QByteArray(33, 'k') << u"holds 33 bytes instead of 32"_s;
    QTest::newRow("a directory") << QByteArray() << u"is not a plain file"_s;
}

void TestPasswords::unusableKeyFile() {
    QFETCH(QByteArray, content);
    QFETCH(QString, problem);
    QTemporaryDir home;
    const QString path = home.filePath(u"password.key"_s);
    if (content.isNull()) {
        QVERIFY(QDir().mkdir(path));
    } else {
        QVERIFY(writeFile(path, content));
    }

    PasswordKeys keys({QString(), path});
    findKeys(keys);
    QVERIFY2(keys.problem().contains(problem), qPrintable(keys.problem()));
    QVERIFY(keys.problem().contains(path));
    QVERIFY(!keys.protector().canProtect());
    QCOMPARE(ensureKey(keys), keys.problem());
    // Left as it was: nothing replaces a key that may still be mended.
    if (content.isNull()) {
        QVERIFY(QFileInfo(path).isDir());
    } else {
        QCOMPARE(readFile(path), content);
    }
}

void TestPasswords::looseKeyFileIsKeptToItsOwner() {
    QTemporaryDir home;
    const QString path = home.filePath(u"password.key"_s);
    QVERIFY(writeFile(path, sameByte('l')));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    PasswordKeys keys({QString(), path});
    findKeys(keys);
    QCOMPARE(keys.problem(), QString());
    QVERIFY(keys.protector().canProtect());
    QVERIFY2(keys.notice().contains(u"could be read by other users"_s), qPrintable(keys.notice()));
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(readFile(path), sameByte('l'));
}

void TestPasswords::silentSecretStoreGivesWayToTheKeyFile() {
    QTemporaryDir home;
    const QString path = home.filePath(u"password.key"_s);
    PasswordKeys keys({u"Tavolin test"_s, path});
    // The event loop keeps running while the store is silent.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(100);
    bool done = false;
    keys.find([&done] { done = true; });
    QVERIFY(!done);
    QTRY_VERIFY_WITH_TIMEOUT(done, 3 * PasswordKeys::AnswerMilliseconds);
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    QCOMPARE(keys.note(),
             u"The first password saved makes the key that protects it, in the file "_s + path +
                 u". No desktop secret store answered: it did not answer within 4 seconds."_s);
    QCOMPARE(ensureKey(keys), QString());
    QCOMPARE(readFile(path).size(), PasswordProtector::KeyBytes);
}

QTEST_GUILESS_MAIN(TestPasswords)
#include "tst_passwords.moc"
