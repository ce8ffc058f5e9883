/*
 * Tests how passwords are sealed, and how the key for that is found, made or refused, all without
 * a window. The first tests use PasswordProtector alone, mostly with keys of one repeated byte.
 * The later ones give PasswordKeys a path in a temporary directory, run find() and then
 * ensureKey(), and compare what it tells with the modes and bytes on disk. Both calls report
 * through a callback, so two helpers run the event loop until it comes. initTestCase() first turns
 * the session bus and the configuration directory away from the user's own, and every test runs in
 * that environment.
 */
#include <pwd.h>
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
#include "test_files.h"

using namespace tavolin;
using tavolin::testing::readFile;
using tavolin::testing::SilentBus;
using tavolin::testing::writeFile;
using namespace Qt::StringLiterals;

namespace {

// Gives the permission bits with the setuid, setgid and sticky ones, or -1 when stat() fails,
// which equals no mode a test expects. It follows symbolic links, so a link yields its target's
// mode.
int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// chmod() does not apply the umask, so 0777 really lets others write, where a mode passed at
// creation could lose those bits.
bool setMode(const QString& path, int mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// Hands `path` to the user "nobody"; only root can.
bool giveAway(const QString& path) {
    const passwd* nobody = ::getpwnam("nobody");
    // lchown() changes a symbolic link itself and never its target. The result is false when there
    // is no such user or the caller may not do it.
    return nobody &&
           ::lchown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
}

// Tests tell keys apart by their letter and can build the same key again to compare it with a
// file's content.
QByteArray sameByte(char byte) {
    return QByteArray(PasswordProtector::KeyBytes, byte);
}

// "pw1" as an earlier version sealed it, under the key of 32 'k' bytes.
const QString EarlierBox = u"tv1:ETCKEB58aoInxtTWxrElVavoRl03aBHQ+XTHnxWnAsvMpsSMKtmJqzOWLw=="_s;

PasswordProtector protectorWithKey(char byte) {
    PasswordProtector protector;
    protector.setKeys(sameByte(byte));
    return protector;
}

// Runs PasswordKeys::find() to its end.
void findKeys(PasswordKeys& keys) {
    // When the time runs out, the QTRY macro returns from this helper only. The calling test goes
    // on to its next line, so its own checks still run on whatever state the keys are in.
    bool done = false;
    keys.find([&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 3 * PasswordKeys::AnswerMilliseconds);
}

// Returns the reason handed to the callback. An empty string means that a key is ready to protect
// with.
QString ensureKey(PasswordKeys& keys) {
    bool done = false;
    QString problem;
    keys.ensureKey([&](const QString& why) {
        problem = why;
        done = true;
    });
    // The QTRY macro has a bare return in it, which a function returning QString cannot contain,
    // so it sits in a lambda that returns nothing.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 3 * PasswordKeys::AnswerMilliseconds); }();
    return problem;
}

}  // namespace

class TestPasswords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls a slot ending in _data before the test of the same name, which then runs once
    // for each row.
    void roundTrip_data();
    void roundTrip();
    void unopenable_data();
    void unopenable();
    void earlierBoxesStillOpen();
    void otherKeysOpenButNeverProtect();
    void keyFileIsMadeOnFirstNeed_data();
    void keyFileIsMadeOnFirstNeed();
    void existingKeyIsNeverReplaced();
    void unusableKeyFile_data();
    void unusableKeyFile();
    void looseKeyFileIsKeptToItsOwner();
    void looseKeyDirectoryIsKeptToItsOwner_data();
    void looseKeyDirectoryIsKeptToItsOwner();
    void untrustedKeyIsRefused_data();
    void untrustedKeyIsRefused();
    void noKeyIsMadeInAnUntrustedDirectory_data();
    void noKeyIsMadeInAnUntrustedDirectory();
    void silentSecretStoreGivesWayToTheKeyFile();
    void missingSecretStoreIsTold_data();
    void missingSecretStoreIsTold();

private:
    // A member, so that the address put into the environment stays good until the last test is
    // over.
    SilentBus bus_;
    QTemporaryDir config_;
};

void TestPasswords::initTestCase() {
    // Checked first, because with an empty address the next line would not lead to this bus.
    QVERIFY(!bus_.address().isEmpty());
    // Only the test about a silent secret store asks one; it hangs rather than touch the desktop.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address());
    // Code that asks Qt for the configuration directory gets this temporary one, so no test comes
    // upon the user's real key.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
}

void TestPasswords::roundTrip_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << u"hunter2"_s;
    // A null string equals an empty one in QCOMPARE. What this row demands is that open() returns
    // a string at all, not nullopt.
    QTest::newRow("empty") << QString();
    QTest::newRow("commas and quotes") << u"\"a,b\",\"c"_s;
    QTest::newRow("line breaks and blanks") << u" one\r\ntwo\n"_s;
    // Three widths of character: the first still fits Latin-1, the euro sign does not, and the
    // last takes two UTF-16 units.
    QTest::newRow("beyond Latin-1") << u"p\u00e4ss \u20ac \U0001F511"_s;
    QTest::newRow("long") << QString(5000, u'x');
}

void TestPasswords::roundTrip() {
    QFETCH(QString, password);
    PasswordProtector protector;
    protector.setKeys(PasswordProtector::newKey());
    QVERIFY(protector.canProtect());
    const QString stored = protector.protect(password, u"Bob"_s);
    QVERIFY(stored.startsWith(u"tv2:"_s));
    QVERIFY(PasswordProtector::isProtected(stored));
    // The box becomes part of a "name,box" line in the settings file, where a comma, quote, line
    // break or blank could be read as the end of the field.
    for (const QChar c : {u',', u'"', u'\r', u'\n', u' '}) {
        QVERIFY2(!stored.contains(c), qPrintable(stored));
    }
    // Each string contains the empty one, so the check would fail for the empty password without
    // meaning anything.
    QVERIFY(password.isEmpty() || !stored.contains(password));
    QCOMPARE(protector.open(stored, u"Bob"_s), std::optional<QString>(password));
    // The name is sealed in with the password: a box copied from Bob's line to Al's does not open
    // there.
    QCOMPARE(protector.open(stored, u"Al"_s), std::nullopt);
    // A fresh nonce each time: the same password never looks the same twice.
    QVERIFY(protector.protect(password, u"Bob"_s) != stored);
}

void TestPasswords::unopenable_data() {
    QTest::addColumn<QString>("stored");  // Bob's, under the key of 'k' bytes
    PasswordProtector other;
    other.setKeys(sameByte('o'));
    const QString sealed = other.protect(u"secret"_s, u"Bob"_s);
    const PasswordProtector right = protectorWithKey('k');
    const QString good = right.protect(u"secret"_s, u"Bob"_s);
    QString tampered = good;
    // Index 10 is the seventh character after the four of the prefix. An 'A' turns into 'B' and
    // anything else into 'A', so the box is sure to differ and is still good Base64. It has to
    // fail on its seal, not on its spelling.
    tampered[10] = tampered[10] == u'A' ? u'B' : u'A';
    QString tamperedEarlier = EarlierBox;
    tamperedEarlier[10] = tamperedEarlier[10] == u'A' ? u'B' : u'A';
    QTest::newRow("prefix alone") << u"tv2:"_s;
    QTest::newRow("earlier prefix alone") << u"tv1:"_s;
    QTest::newRow("not base64") << u"tv2:!!not*base64!!"_s;
    QTest::newRow("shorter than a nonce and seal")
        << u"tv2:"_s + QString::fromLatin1(QByteArray(10, 'z').toBase64());
    // Eight characters are two whole Base64 groups, so the rest still decodes and only the missing
    // end can give it away.
    QTest::newRow("cut short") << good.chopped(8);
    QTest::newRow("one character changed") << tampered;
    QTest::newRow("earlier box with one character changed") << tamperedEarlier;
    QTest::newRow("sealed with another key") << sealed;
    // This row and the three after it use the right key and differ in the name alone. Case, a
    // trailing blank and a missing name all count as another name.
    QTest::newRow("sealed for another name") << right.protect(u"secret"_s, u"Al"_s);
    QTest::newRow("sealed for the name in lower case") << right.protect(u"secret"_s, u"bob"_s);
    QTest::newRow("sealed for the name and a blank") << right.protect(u"secret"_s, u"Bob "_s);
    QTest::newRow("sealed for no name") << right.protect(u"secret"_s, QString());
    // Only the label changes, since sliced(4) drops the old prefix. Boxes marked tv1 are bound to
    // no name, so if this one opened, a new label would be enough to get round the check of the
    // name.
    QTest::newRow("box relabelled as an earlier one") << u"tv1:"_s + good.sliced(4);
    QTest::newRow("earlier box relabelled as a new one") << u"tv2:"_s + EarlierBox.sliced(4);
    // The literal keeps its length, so the zero character does not end the string and the junk
    // behind it reaches open() as well.
    QTest::newRow("binary junk") << u"tv2:\u0000\u00ff\ufffd\u20ac"_s;
    // Text without a prefix is no box. open() must not hand it back as though it had been
    // unsealed.
    QTest::newRow("clear password") << u"hunter2"_s;
}

void TestPasswords::unopenable() {
    QFETCH(QString, stored);
    // Key and name are the ones a good box would need, so a row can only be refused for what is
    // wrong with its box.
    QCOMPARE(protectorWithKey('k').open(stored, u"Bob"_s), std::nullopt);
}

void TestPasswords::earlierBoxesStillOpen() {
    const PasswordProtector protector = protectorWithKey('k');
    QVERIFY(PasswordProtector::isProtected(EarlierBox));
    // Bound to no name, as they were made.
    for (const QString& name : {u"Bob"_s, u"Al"_s}) {
        QCOMPARE(protector.open(EarlierBox, name), std::optional<QString>(u"pw1"_s));
    }
    // Opening under two names does not mean opening under any key: the wrong key still gives
    // nothing.
    QCOMPARE(protectorWithKey('o').open(EarlierBox, u"Bob"_s), std::nullopt);
}

void TestPasswords::otherKeysOpenButNeverProtect() {
    PasswordProtector old;
    old.setKeys(sameByte('a'));
    const QString sealedByOld = old.protect(u"old"_s, u"Bob"_s);

    PasswordProtector both;
    // The first key seals and opens; the keys in the list only open. So a password sealed under
    // 'a' can still be read while new ones go under 'b'.
    both.setKeys(sameByte('b'), {sameByte('a')});
    QCOMPARE(both.open(sealedByOld, u"Bob"_s), std::optional<QString>(u"old"_s));
    const QString sealedByNew = both.protect(u"new"_s, u"Bob"_s);
    // The old key cannot open the new box, which shows that protect() took 'b' and not the key
    // from the list.
    QCOMPARE(old.open(sealedByNew, u"Bob"_s), std::nullopt);

    PasswordProtector openOnly;
    // With no first key there is nothing to seal with, yet the listed key goes on opening what it
    // sealed.
    openOnly.setKeys({}, {sameByte('a')});
    QVERIFY(!openOnly.canProtect());
    QCOMPARE(openOnly.open(sealedByOld, u"Bob"_s), std::optional<QString>(u"old"_s));
}

void TestPasswords::keyFileIsMadeOnFirstNeed_data() {
    QTest::addColumn<int>("directoryMode");  // -1: the directory does not exist yet
    QTest::newRow("no configuration directory yet") << -1;
    QTest::newRow("directory open to others") << 0755;
}

void TestPasswords::keyFileIsMadeOnFirstNeed() {
    QFETCH(int, directoryMode);
    QTemporaryDir home;
    // Two levels below the temporary directory, so in the row with -1 both "config" and "Tavolin"
    // have to be made along with the key.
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
    // Holds for both rows: a directory that was missing is made with 0700, and one that stood at
    // 0755 is narrowed to it.
    QCOMPARE(modeOf(directory), 0700);
    QCOMPARE(keys.note(), u"Passwords are protected with the key in the file "_s + path + u'.');
    const QString stored = keys.protector().protect(u"pw"_s, u"Bob"_s);

    // A second object plays the next run of the program. It opens the box only if the key it reads
    // from the file is the one that sealed it.
    PasswordKeys again({QString(), path});
    findKeys(again);
    QCOMPARE(again.problem(), QString());
    QCOMPARE(again.protector().open(stored, u"Bob"_s), std::optional<QString>(u"pw"_s));
}

void TestPasswords::existingKeyIsNeverReplaced() {
    QTemporaryDir home;
    const QString path = home.filePath(u"password.key"_s);
    QVERIFY(writeFile(path, sameByte('e')));
    KeyFileStore store(path);
    QString problem;
    // Called on the store directly, because PasswordKeys finds the existing key and has no need to
    // keep another. No event loop runs before the check, so the file store has to report before
    // keep() returns.
    store.keep(sameByte('n'), [&](const QString& why) { problem = why; });
    QVERIFY(problem.contains(u"could not be made"_s));
    QCOMPARE(readFile(path), sameByte('e'));

    PasswordKeys keys({QString(), path});
    findKeys(keys);
    // A key that is already there counts as success, so the reason is empty and the file keeps its
    // 'e' bytes.
    QCOMPARE(ensureKey(keys), QString());
    QCOMPARE(readFile(path), sameByte('e'));
}

void TestPasswords::unusableKeyFile_data() {
    QTest::addColumn<QByteArray>("content");  // null: a directory in the key's place
    QTest::addColumn<QString>("problem");
    // QByteArray("") is empty but not null, and the test depends on that: a null array would make
    // it build a directory in place of an empty file.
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
    // ensureKey() repeats the problem find() met and does not make a key over the unusable one.
    QCOMPARE(ensureKey(keys), keys.problem());
    // Left as it was: nothing replaces a key that may still be mended.
    if (content.isNull()) {
        QVERIFY(QFileInfo(path).isDir());
    } else {
        QCOMPARE(readFile(path), content);
    }
}

// A key that others could only read is still used: the mode goes from 0644 to 0600, the bytes
// stay, and a notice tells of it. Where others could write, as with 0620 in
// untrustedKeyIsRefused(), the key is refused.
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

void TestPasswords::untrustedKeyIsRefused_data() {
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("directoryMode");
    QTest::addColumn<QString>("planted");    // "file" or "directory": a symbolic link to a victim's
    QTest::addColumn<QString>("givenAway");  // "file" or "directory": owned by another user
    QTest::addColumn<QString>("problem");    // names the file, or the directory
    const QString none;
    // Two things are wrong here, the file's owner and the directory's mode. The expected text
    // names the directory, so that is the one reported.
    QTest::newRow("another user's key, mode 0644, in a directory open to all")
        << 0644 << 0777 << none << u"file"_s
        << u"The key directory %1 can be changed by other users"_s;
    QTest::newRow("another user's key file")
        << 0600 << 0700 << none << u"file"_s << u"The key file %1 belongs to another user;"_s;
    QTest::newRow("a key directory of another user")
        << 0600 << 0700 << none << u"directory"_s
        << u"The key directory %1 belongs to another user;"_s;
    // The write bit is set for others but not for the group; the next row has it the other way
    // round, so neither check can stand in for the other.
    QTest::newRow("key file writable by others")
        << 0606 << 0700 << none << none << u"The key file %1 can be changed by other users"_s;
    QTest::newRow("key file writable by its group")
        << 0620 << 0700 << none << none << u"The key file %1 can be changed by other users"_s;
    QTest::newRow("key directory open to all")
        << 0600 << 0777 << none << none << u"The key directory %1 can be changed by other users"_s;
    QTest::newRow("key directory writable by its group")
        << 0600 << 0770 << none << none << u"The key directory %1 can be changed by other users"_s;
    QTest::newRow("key file planted as a link to another file")
        << 0644 << 0700 << u"file"_s << none << u"The key file %1 is a symbolic link;"_s;
    QTest::newRow("key directory planted as a link to another directory")
        << 0644 << 0755 << u"directory"_s << none << u"The key directory %1 is a symbolic link;"_s;
}

// What the key file, its directory and what a link points to are; the key is 'v' bytes.
struct KeyLayout {
    // Members are initialised in the order they are declared, and each path below builds on one
    // above it, so home has to stay first. Its destructor removes the whole tree.
    QTemporaryDir home;
    QString directory = home.filePath(u"Tavolin"_s);
    QString path = directory + u"/password.key"_s;
    QString victim = home.filePath(u"victim"_s);  // the link's target, when one is planted
};

void TestPasswords::untrustedKeyIsRefused() {
    QFETCH(int, fileMode);
    QFETCH(int, directoryMode);
    QFETCH(QString, planted);
    QFETCH(QString, givenAway);
    QFETCH(QString, problem);
    if (!givenAway.isEmpty() && ::geteuid() != 0) {
        QSKIP("Only root can hand a file to another user.");
    }
    KeyLayout at;
    // The victim stands where a link points, so its modes must stay as they are.
    const QString realDirectory = planted == u"directory"_s ? at.victim : at.directory;
    QVERIFY(QDir().mkpath(realDirectory));
    // The place where the key's bytes really lie: victim/key when the file is a link,
    // victim/password.key when the directory is one, and Tavolin/password.key otherwise.
    const QString realFile =
        planted == u"file"_s ? at.victim + u"/key"_s : realDirectory + u"/password.key"_s;
    if (planted == u"file"_s) {
        QVERIFY(QDir().mkpath(at.victim));
        // The link is made before its target is written. A symbolic link may point to nothing, so
        // the order does no harm.
        QVERIFY(QFile::link(realFile, at.path));
    } else if (planted == u"directory"_s) {
        QVERIFY(QFile::link(at.victim, at.directory));
    }
    QVERIFY(writeFile(realFile, sameByte('v')));
    QVERIFY(setMode(realFile, fileMode));
    QVERIFY(setMode(realDirectory, directoryMode));
    if (givenAway == u"file"_s) {
        QVERIFY(giveAway(at.path));
    } else if (givenAway == u"directory"_s) {
        QVERIFY(giveAway(at.directory));
    }
    // Taken after all the setup, so that a later difference can only come from find() or
    // ensureKey().
    struct stat fileBefore {};
    QCOMPARE(::stat(QFile::encodeName(realFile).constData(), &fileBefore), 0);

    PasswordKeys keys({QString(), at.path});
    findKeys(keys);
    // The expected text has one %1, and its wording tells whether the directory or the file
    // belongs there.
    const QString named = problem.contains(u"directory"_s) ? at.directory : at.path;
    QVERIFY2(keys.problem().startsWith(problem.arg(named)), qPrintable(keys.problem()));
    QCOMPARE(keys.notice(), QString());
    QVERIFY(!keys.protector().canProtect());
    // The box is sealed with the very bytes in the refused file. That it stays shut shows the key
    // was not taken for opening either, which canProtect() alone would not tell.
    QCOMPARE(keys.protector().open(protectorWithKey('v').protect(u"pw"_s, u"Bob"_s), u"Bob"_s),
             std::nullopt);
    QCOMPARE(keys.note(), u"The password key in the file "_s + at.path + u" cannot be used."_s);
    QCOMPARE(ensureKey(keys), keys.problem());

    // Nothing was tightened, replaced or handed back.
    struct stat fileAfter {};
    QCOMPARE(::stat(QFile::encodeName(realFile).constData(), &fileAfter), 0);
    QCOMPARE(fileAfter.st_mode, fileBefore.st_mode);
    QCOMPARE(fileAfter.st_uid, fileBefore.st_uid);
    QCOMPARE(modeOf(realDirectory), directoryMode);
    QCOMPARE(readFile(realFile), sameByte('v'));
}

void TestPasswords::noKeyIsMadeInAnUntrustedDirectory_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("open to all") << u"open"_s << u"can be changed by other users"_s;
    QTest::newRow("a link to another directory") << u"link"_s << u"is a symbolic link"_s;
    QTest::newRow("another user's") << u"given away"_s << u"belongs to another user"_s;
}

void TestPasswords::noKeyIsMadeInAnUntrustedDirectory() {
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    if (kind == u"given away"_s && ::geteuid() != 0) {
        QSKIP("Only root can hand a directory to another user.");
    }
    KeyLayout at;
    const QString realDirectory = kind == u"link"_s ? at.victim : at.directory;
    QVERIFY(QDir().mkpath(realDirectory));
    // Only the "open" row gets a mode that others can write to. The other two have 0755, so a link
    // or a foreign owner must be the reason for the refusal.
    const int mode = kind == u"open"_s ? 0777 : 0755;
    QVERIFY(setMode(realDirectory, mode));
    if (kind == u"link"_s) {
        QVERIFY(QFile::link(at.victim, at.directory));
    } else if (kind == u"given away"_s) {
        QVERIFY(giveAway(at.directory));
    }

    // Nothing to trust yet: the secret store could still take the key.
    PasswordKeys keys({QString(), at.path});
    findKeys(keys);
    // find() sees no key and has nothing to complain about. The directory is judged only when
    // ensureKey() is about to put a key into it.
    QCOMPARE(keys.problem(), QString());
    const QString why = ensureKey(keys);
    QVERIFY2(why.startsWith(u"The key directory "_s + at.directory + u' ' + problem),
             qPrintable(why));
    QVERIFY(!keys.protector().canProtect());
    // Looked for in the real directory, because a key written through the link would land in its
    // target.
    QVERIFY(!QFile::exists(realDirectory + u"/password.key"_s));
    QCOMPARE(modeOf(realDirectory), mode);
}

void TestPasswords::looseKeyDirectoryIsKeptToItsOwner_data() {
    QTest::addColumn<int>("directoryMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QStringList>("notices");  // "%1": the directory, "%2": the file
    const QString directory =
        u"The key directory %1 could be entered by other users; now only you can enter it."_s;
    const QString file =
        u"The key file %2 could be read by other users; now only you can read it."_s;
    QTest::newRow("directory open to all to enter") << 0755 << 0600 << QStringList{directory};
    QTest::newRow("directory its group can enter") << 0710 << 0600 << QStringList{directory};
    // The order of the list counts, as the notices are joined with a blank and compared whole: the
    // file's comes before the directory's.
    QTest::newRow("both open to all to read") << 0755 << 0644 << QStringList{file, directory};
}

void TestPasswords::looseKeyDirectoryIsKeptToItsOwner() {
    QFETCH(int, directoryMode);
    QFETCH(int, fileMode);
    QFETCH(QStringList, notices);
    KeyLayout at;
    QVERIFY(QDir().mkpath(at.directory));
    QVERIFY(writeFile(at.path, sameByte('d')));
    QVERIFY(setMode(at.path, fileMode));
    QVERIFY(setMode(at.directory, directoryMode));

    PasswordKeys keys({QString(), at.path});
    findKeys(keys);
    QCOMPARE(keys.problem(), QString());
    QVERIFY(keys.protector().canProtect());
    // The marks are filled in with replace() because arg() warns when a text lacks the mark it
    // looks for, and two of the rows have no %2.
    QCOMPARE(keys.notice(),
             notices.join(u' ').replace(u"%1"_s, at.directory).replace(u"%2"_s, at.path));
    QCOMPARE(modeOf(at.directory), 0700);
    QCOMPARE(modeOf(at.path), 0600);
    QCOMPARE(readFile(at.path), sameByte('d'));
}

void TestPasswords::silentSecretStoreGivesWayToTheKeyFile() {
    QTemporaryDir home;
    const QString path = home.filePath(u"password.key"_s);
    PasswordKeys keys({u"Tavolin test"_s, path});
    // The event loop keeps running while the store is silent.
    int ticks = 0;
    // Counts how often the event loop gets its turn. At one tick every 100 ms, a wait of about 4
    // seconds allows some forty, so asking for three leaves room for a slow machine but fails if
    // find() blocks.
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(100);
    bool done = false;
    keys.find([&done] { done = true; });
    // find() has to return before the store has answered; a true value here would mean that it
    // waited or never asked.
    QVERIFY(!done);
    QTRY_VERIFY_WITH_TIMEOUT(done, 3 * PasswordKeys::AnswerMilliseconds);
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    QCOMPARE(
        keys.note(),
        u"The first password saved makes the key that protects it, in the file "_s + path +
            u". The desktop's secret store did not answer within 4 seconds, so the key file is used."_s);
    // After giving up on the store, ensureKey() makes the key in the file and reports no problem.
    QCOMPARE(ensureKey(keys), QString());
    QCOMPARE(readFile(path).size(), PasswordProtector::KeyBytes);
}

void TestPasswords::missingSecretStoreIsTold_data() {
    QTest::addColumn<QString>("words");  // what the store's libraries said
    QTest::addColumn<bool>("missing");
    QTest::newRow("no login collection")
        << u"Object does not exist at path “/org/freedesktop/secrets/collection/login”"_s << true;
    QTest::newRow("no service on the bus")
        << u"The name org.freedesktop.secrets was not provided by any .service files"_s << true;
    QTest::newRow("no KWallet on the bus")
        << u"The name org.kde.kwalletd5 was not provided by any .service files"_s << true;
    QTest::newRow("no bus") << u"Could not connect: No such file or directory"_s << true;
    QTest::newRow("no bus to start") << u"Cannot autolaunch D-Bus without X11 $DISPLAY"_s << true;
    QTest::newRow("no backend") << u"No keychain service available"_s << true;
    // In this row and the next the words do not say that the store is absent, so it must not be
    // told as missing.
    QTest::newRow("refused") << u"Access to keychain denied"_s << false;
    QTest::newRow("anything else") << u"Unknown error"_s << false;
}

// A secret store that is not there is told as such in plain words, its own words kept for those
// who look; one that fails otherwise is told as one that could not be used.
void TestPasswords::missingSecretStoreIsTold() {
    QFETCH(QString, words);
    QFETCH(bool, missing);
    // The verdict rests on the words alone and no store is asked, so every case can be tested on
    // any desktop.
    QCOMPARE(secretStoreMissing(words), missing);
}

// Starts a QCoreApplication only, so no display is needed, and timers and callbacks still have an
// event loop to run in.
QTEST_GUILESS_MAIN(TestPasswords)
#include "tst_passwords.moc"
