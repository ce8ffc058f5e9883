/*
 * Tests openOwnFile(), which opens a file for writing and refuses when a link or file of another
 * user, or something that is no regular file, stands at the name. One test plants files and links
 * from short text entries, opens the log's name, writes through the descriptor and then checks
 * that nothing else changed. The other tries pipes, a device and a directory. A refusal carries
 * its reason, an errno value and the name at fault. Rows that need another owner run only as root.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "settings/own_files.h"
#include "test_files.h"

using namespace Qt::StringLiterals;
using tavolin::OwnFile;
using tavolin::WriteRefusal;
using tavolin::testing::readFile;
using tavolin::testing::writeFile;

namespace {

// Files are given to this id to make them another user's; lchown() by root needs no account with
// that number.
constexpr uid_t kNobody = 65534;

// stat() follows a link to its target. The mask drops the file type and keeps the permission bits;
// -1 on failure equals no real mode.
int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Sets the process's umask for as long as it lives.
class Umask {
public:
    // The mask belongs to the whole process; umask() returns the one it replaces, which the
    // destructor puts back.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

}  // namespace

Q_DECLARE_METATYPE(OwnFile::Mode)
Q_DECLARE_METATYPE(WriteRefusal)

class TestOwnFiles : public QObject {
    Q_OBJECT
private slots:
    void opensOnlyTheUsersOwnFiles_data();
    void opensOnlyTheUsersOwnFiles();
    void pipesAndDevicesAreRefusedWithoutWaiting_data();
    void pipesAndDevicesAreRefusedWithoutWaiting();
};

void TestOwnFiles::opensOnlyTheUsersOwnFiles_data() {
    // In a shared folder "tvlog001.txt" is opened and "new" written; "victim" stands for a file
    // of the user's elsewhere (holding "old", mode 0644), "peer" for a file of another user's.
    // What stands at the name: "link:<owner>:<target>" for a link, "file:<owner>:<mode>" for a
    // file, "" for nothing; the owner is "me" or "other".
    QTest::addColumn<QStringList>("planted");
    QTest::addColumn<OwnFile::Mode>("mode");
    QTest::addColumn<WriteRefusal>("refusal");
    QTest::addColumn<QString>("refusedName");  // the name the refusal gives
    QTest::addColumn<QString>("written");      // the file that holds "new" afterwards
    QTest::addColumn<QByteArray>("content");   // its content
    // Rows that refuse leave the last three columns empty or 0, and the test does not compare them
    // then.
    QTest::addColumn<int>("fileMode");         // its mode afterwards

    const auto truncate = OwnFile::Mode::Truncate;
    const auto append = OwnFile::Mode::Append;
    const auto none = WriteRefusal::None;
    const auto otherLink = WriteRefusal::OtherUsersLink;
    const auto otherFile = WriteRefusal::OtherUsersFile;
    const QString log = u"tvlog001.txt"_s;
    // 0600 shows in spite of the test's umask 022: a file requested with 0666 would come out as
    // 0644.
    QTest::newRow("nothing there: made for the user alone")
        << QStringList{} << truncate << none << QString() << log << "new"_ba << 0600;
    QTest::newRow("the user's own file, emptied: its mode stays")
        << QStringList{u"tvlog001.txt=file:me:0644"_s} << truncate << none << QString() << log
        << "new"_ba << 0644;
    QTest::newRow("the user's own file, appended to")
        << QStringList{u"tvlog001.txt=file:me:0640"_s} << append << none << QString() << log
        << "oldnew"_ba << 0640;
    QTest::newRow("the user's own link to a file of theirs")
        << QStringList{u"tvlog001.txt=link:me:victim"_s} << append << none << QString()
        << u"victim"_s << "oldnew"_ba << 0644;
    QTest::newRow("the user's own link to where no file is yet: made there")
        << QStringList{u"tvlog001.txt=link:me:elsewhere/log.txt"_s} << truncate << none << QString()
        << u"elsewhere/log.txt"_s << "new"_ba << 0600;
    QTest::newRow("another user's link to a file of the user's, emptied")
        << QStringList{u"tvlog001.txt=link:other:victim"_s} << truncate << otherLink << log
        << QString() << QByteArray() << 0;
    QTest::newRow("another user's link to a file of the user's, appended to")
        << QStringList{u"tvlog001.txt=link:other:victim"_s} << append << otherLink << log
        << QString() << QByteArray() << 0;
    QTest::newRow("another user's link to where no file is yet")
        << QStringList{u"tvlog001.txt=link:other:elsewhere/.profile"_s} << truncate << otherLink
        << log << QString() << QByteArray() << 0;
    // Every link on the way counts: the refusal names hop, the second one, though the first is the
    // user's own.
    QTest::newRow("the user's link to another user's link")
        << QStringList{u"tvlog001.txt=link:me:hop"_s, u"hop=link:other:victim"_s} << append
        << otherLink << u"hop"_s << QString() << QByteArray() << 0;
    // Mode 0666 would let anyone write, so the owner has to be what decides.
    QTest::newRow("another user's file open to all")
        << QStringList{u"tvlog001.txt=file:other:0666"_s} << append << otherFile << log << QString()
        << QByteArray() << 0;
    QTest::newRow("another user's file, emptied")
        << QStringList{u"tvlog001.txt=file:other:0666"_s} << truncate << otherFile << log
        << QString() << QByteArray() << 0;
    QTest::newRow("the user's link to another user's file")
        << QStringList{u"tvlog001.txt=link:me:peer"_s, u"peer=file:other:0666"_s} << truncate
        << otherFile << u"peer"_s << QString() << QByteArray() << 0;
}

void TestOwnFiles::opensOnlyTheUsersOwnFiles() {
    QFETCH(QStringList, planted);
    QFETCH(OwnFile::Mode, mode);
    QFETCH(WriteRefusal, refusal);
    QFETCH(QString, refusedName);
    QFETCH(QString, written);
    QFETCH(QByteArray, content);
    QFETCH(int, fileMode);

    if (planted.join(u' ').contains(u":other:"_s) && ::geteuid() != 0) {
        QSKIP("Only root can make a link or a file that another user owns.");
    }
    // A fixed mask keeps the modes compared below from depending on the caller's.
    const Umask umask(022);
    QTemporaryDir shared;
    QVERIFY(QDir(shared.path()).mkdir(u"elsewhere"_s));
    const QString victim = shared.filePath(u"victim"_s);
    QVERIFY(writeFile(victim, "old"_ba));
    QCOMPARE(::chmod(QFile::encodeName(victim).constData(), 0644), 0);
    // Collects the regular files that hold "old"; the one written to is taken out again before the
    // final check.
    QStringList untouched{victim};
    for (const QString& entry : planted) {
        const QString name = shared.filePath(entry.section(u'=', 0, 0));
        // For "hop=link:other:victim" the name is hop and `what` is link, other, victim.
        const QStringList what = entry.section(u'=', 1).split(u':');
        const QByteArray encoded = QFile::encodeName(name);
        if (what[0] == u"link") {
            // The target is relative, so it is resolved from the link's own folder, and it need
            // not exist yet.
            QVERIFY(QFile::link(what[2], name));
        } else {
            QVERIFY(writeFile(name, "old"_ba));
            QCOMPARE(::chmod(encoded.constData(), mode_t(what[2].toInt(nullptr, 8))), 0);
            untouched << name;
        }
        if (what[1] == u"other") {
            // lchown() changes the link itself; chown() would follow it and give away the victim
            // instead.
            QCOMPARE(::lchown(encoded.constData(), kNobody, kNobody), 0);
        }
    }

    const QString path = shared.filePath(u"tvlog001.txt"_s);
    const OwnFile file = tavolin::openOwnFile(path, mode);
    QCOMPARE(file.refusal, refusal);
    if (refusal == WriteRefusal::None) {
        QVERIFY(file.isOpen());
        QCOMPARE(file.path, shared.filePath(written));
        QCOMPARE(::write(file.descriptor, "new", 3), ssize_t(3));
        ::close(file.descriptor);
        QCOMPARE(readFile(shared.filePath(written)), content);
        QCOMPARE(modeOf(shared.filePath(written)), fileMode);
        untouched.removeAll(shared.filePath(written));
    } else {
        QVERIFY(!file.isOpen());
        QCOMPARE(file.error, EPERM);
        QCOMPARE(file.refusedName, shared.filePath(refusedName));
        QVERIFY2(file.refusalText().startsWith(shared.filePath(refusedName) + u' '),
                 qPrintable(file.refusalText()));
    }
    // Nothing else was written, emptied or made, and the links stay as they were.
    for (const QString& other : untouched) {
        QCOMPARE(readFile(other), "old"_ba);
    }
    QCOMPARE(modeOf(victim), 0644);
    QVERIFY(!QFileInfo::exists(shared.filePath(u"elsewhere/.profile"_s)));
    for (const QString& entry : planted) {
        if (entry.contains(u"=link:"_s)) {
            // symLinkTarget() gives an absolute path even for a relative link, hence the folder in
            // front of the entry's last field.
            QCOMPARE(QFileInfo(shared.filePath(entry.section(u'=', 0, 0))).symLinkTarget(),
                     shared.filePath(entry.section(u':', -1)));
        }
    }
}

void TestOwnFiles::pipesAndDevicesAreRefusedWithoutWaiting_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");  // EPERM: refused as no regular file
    // Without a reader, a nonblocking open for writing would fail with ENXIO, so EPERM means the
    // pipe itself was recognized.
    QTest::newRow("a pipe nobody reads") << u"pipe"_s << EPERM;
    QTest::newRow("a pipe a reader holds open") << u"held"_s << EPERM;
    QTest::newRow("the user's link to that pipe") << u"link"_s << EPERM;
    // /dev/null belongs to root, yet the reason expected is that it is no regular file, also for
    // an ordinary user.
    QTest::newRow("a device") << u"/dev/null"_s << EPERM;
    // EISDIR comes with no refusal reason, unlike the rows above.
    QTest::newRow("a directory") << u"folder"_s << EISDIR;
}

// An ordinary open for writing blocks on a pipe that has no reader, so waiting would show as a
// test that hangs.
void TestOwnFiles::pipesAndDevicesAreRefusedWithoutWaiting() {
    QFETCH(QString, name);
    QFETCH(int, error);
    QTemporaryDir directory;
    QVERIFY(QDir(directory.path()).mkdir(u"folder"_s));
    for (const char* pipe : {"pipe", "held"}) {
        const QString path = directory.filePath(QLatin1String(pipe));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    QVERIFY(QFile::link(u"held"_s, directory.filePath(u"link"_s)));
    const QByteArray held = QFile::encodeName(directory.filePath(u"held"_s));
    // O_NONBLOCK lets the reading end open with no writer there. With a reader, opening for
    // writing would succeed, so only the file's type can cause the refusal.
    const int reader = ::open(held.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);

    const QString path = name.startsWith(u'/') ? name : directory.filePath(name);
    for (const auto mode : {OwnFile::Mode::Truncate, OwnFile::Mode::Append}) {
        const OwnFile file = tavolin::openOwnFile(path, mode);
        QVERIFY(!file.isOpen());
        QCOMPARE(file.error, error);
        QCOMPARE(file.refusal, error == EPERM ? WriteRefusal::NotRegularFile : WriteRefusal::None);
    }
    char byte = 0;
    // With nothing written, read() gives 0 at end of file or -1 when a writer is still open; a
    // single byte would make it 1.
    QVERIFY(::read(reader, &byte, 1) <= 0);
    ::close(reader);
}

QTEST_GUILESS_MAIN(TestOwnFiles)
#include "tst_own_files.moc"
