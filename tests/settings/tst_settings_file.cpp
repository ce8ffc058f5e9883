/*
 * Checks how the settings file TAVOLIN.INI is read, created and rewritten, using real files in
 * temporary directories. A typical test writes bytes with writeFile, calls LoadSettings,
 * UpdateSettingsSection or UpdateSettingsEntry on a SettingsFile for that directory, and compares
 * the values read or the exact bytes left on disk. Table-driven tests come in pairs: the _data
 * slot fills rows and the slot of the same name fetches them, so column names and types must agree
 * between the two. Work that needs dropped privileges or a file size limit runs in a forked child
 * through runInChild, and the parent judges the bytes it sends back. The expected files double as
 * the specification of the format, so a change of format has to be made in the rows too.
 */
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "modem/certificate_check.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"
#include "settings/window_places.h"
#include "test_files.h"

using namespace Qt::StringLiterals;
using tavolin::FieldReader;
using tavolin::LoadedSettings;
using tavolin::SettingsFile;
using tavolin::testing::readFile;
using tavolin::testing::writeFile;

namespace {

// What makes a save fail in keepsOldFileWhenRewriteFails. MissingFile leaves nothing to read, the
// next two keep TAVOLIN.TMP from being opened, and FileSizeLimit lets it open but stops the
// writing part way.
enum class Obstacle { MissingFile, TempIsDirectory, ReadOnlyDirectory, FileSizeLimit };

// What stands in the settings directory before a save.
enum class Planted {
    TempLinkToVictim,      // TAVOLIN.TMP -> another file of the user's, made by another user
    TempDanglingLink,      // TAVOLIN.TMP -> a name where no file is yet
    TempLeftBehind,        // TAVOLIN.TMP, a file of the user's from an interrupted save
    SettingsOwnLink,       // TAVOLIN.INI -> the user's settings file elsewhere, made by the user
    SettingsOtherUserLink  // TAVOLIN.INI -> a file of the user's, made by another user
};

// Serves as user id and group id alike, both for the identity a root run drops to and for the
// other user who owns planted files.
constexpr uid_t kNobody = 65534;

// Stands for "the directory followed by /" in the tables.
const QString kDefault = u"<default>"_s;

// Lists the set captions as "index:caption" in index order. An unset key gives no string, while a
// key set to empty text gives one such as "3:", so the tests can tell the two apart.
QStringList captionsOf(const LoadedSettings& settings) {
    QStringList captions;
    for (std::size_t i = 0; i < settings.userKeyCaptions.size(); ++i) {
        if (settings.userKeyCaptions[i]) {
            captions << QString::number(i) + u':' + *settings.userKeyCaptions[i];
        }
    }
    return captions;
}

// Root ignores file permissions, so tests of them run as nobody.
bool dropRoot() {
    // Without root's rights the permissions already apply, so there is nothing to drop and that
    // counts as success.
    if (::geteuid() != 0) {
        return true;
    }
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. From root, setuid replaces the saved id too, so there is no way back, and callers
    // therefore run this inside runInChild.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// Runs `work` in a child process, so that dropped privileges and limits end with it.
// Returns what `work` produced, or nullopt when the child failed.
std::optional<QByteArray> runInChild(const std::function<std::optional<QByteArray>()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::nullopt;
    }
    // The child works on a copy of the memory, so anything `work` changes in captured variables is
    // lost to the parent. Only bytes sent through the pipe and changes on disk come back. A failed
    // fork gives -1 and falls through to the parent's path below.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Checks belong in the parent, since a test failure recorded in this process would not
        // count in the parent's results.
        const std::optional<QByteArray> result = work();
        // The child leaves by _exit on each path and never returns to the test. Returning would
        // destroy its copy of the caller's QTemporaryDir and so delete the directory under the
        // parent, and a plain exit could print buffered output a second time.
        if (!result) {
            ::_exit(1);
        }
        // A write may take fewer bytes than offered, so the loop goes on from what was accepted.
        // An empty result writes nothing and still exits with 0, so the caller gets an empty array
        // and not nullopt.
        for (qsizetype written = 0; written < result->size();) {
            const ssize_t n = ::write(fds[1], result->constData() + written,
                                      static_cast<std::size_t>(result->size() - written));
            if (n <= 0) {
                ::_exit(1);
            }
            written += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray received;
    char buffer[4096];
    ssize_t n = 0;
    // End of file arrives only when no write end is open any more, which is why the parent closes
    // its own first. Reading before waiting also matters: a child with more output than the pipe
    // holds would otherwise block in write while the parent blocks in waitpid.
    while (pid > 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        received.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    // The test for a failed fork comes first, because waitpid with -1 would wait for any child.
    // Bytes from a child that crashed or exited with another status than 0 are thrown away.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return received;
}

}  // namespace

// Lets a table column carry the enum. The macro specialises a Qt template, so it has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Obstacle)
Q_DECLARE_METATYPE(Planted)

class TestSettingsFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The class has slots but no data members, and tests that touch the disk make their own
    // temporary directory, so no test relies on what an earlier one left.
    void readsFields_data();
    void readsFields();
    void loads_data();
    void loads();
    void createsMissingFile();
    void fileIsTheUsersAlone_data();
    void fileIsTheUsersAlone();
    void reportsFailedCreation_data();
    void reportsFailedCreation();
    void keepsUnreadableFile();
    void survivesJunk_data();
    void survivesJunk();
    void rewrites_data();
    void rewrites();
    void readsPlatformSectionsAfterRewrite();
    void readsPlatformSections_data();
    void readsPlatformSections();
    void setsOneOption_data();
    void setsOneOption();
    void readsReviewLines_data();
    void readsReviewLines();
    void windowPlacesAreReadAndSetOneByOne_data();
    void windowPlacesAreReadAndSetOneByOne();
    void rememberedPlaceMustBeReachable_data();
    void rememberedPlaceMustBeReachable();
    void keepsOldFileWhenRewriteFails_data();
    void keepsOldFileWhenRewriteFails();
    void neverWritesThroughPlantedLinks_data();
    void neverWritesThroughPlantedLinks();
    void acceptedCertificateKeepsComments();
    void optionsAreReadAndSetOneByOne_data();
    void optionsAreReadAndSetOneByOne();
    void refusesNamedPipeWithoutWaiting();
    void fileExists_data();
    void fileExists();
    void fieldTextReadsBack_data();
    void fieldTextReadsBack();
};

// The rows fix the grammar that the loader's section rows build on: a comma or a line end closes a
// field, and quotes let a field contain either.
void TestSettingsFile::readsFields_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("empty text") << ""_ba << QStringList{};
    QTest::newRow("comma and line end separate")
        << "a,b\r\nc"_ba << QStringList{u"a"_s, u"b"_s, u"c"_s};
    // A tab counts as a blank. The two blanks before a go, the one behind it stays, which gives "a
    // " and not "a".
    QTest::newRow("blanks before skipped, after kept")
        << "  a ,\tb"_ba << QStringList{u"a "_s, u"b"_s};
    // The first CR LF ends the field a, the second ends a field with nothing in it. A null QString
    // compares equal to an empty one, so QString() can stand for it here.
    QTest::newRow("empty line gives one empty field")
        << "a\r\n\r\nb"_ba << QStringList{u"a"_s, QString(), u"b"_s};
    // CR LF has to count as one line end. Taken as two, the end of this text would yield an extra
    // empty field after c.
    QTest::newRow("LF and CR line ends") << "a\nb\rc\r\n"_ba << QStringList{u"a"_s, u"b"_s, u"c"_s};
    // What stands between the closing quote and the next comma is dropped, so " rest" appears in
    // no field.
    QTest::newRow("quoted field") << "\"x, y\" rest,z"_ba << QStringList{u"x, y"_s, u"z"_s};
    QTest::newRow("unterminated quote runs to the end")
        << "\"x,y\r\nz"_ba << QStringList{u"x,y\r\nz"_s};
    // A comma announces another field even when nothing follows it, so there are two fields here.
    // A line end alone announces none.
    QTest::newRow("comma before line end") << "a,\r\n"_ba << QStringList{u"a"_s, QString()};
    QTest::newRow("UTF-8") << "gr\xc3\xbcn"_ba << QStringList{u"gr\u00fcn"_s};
}

void TestSettingsFile::readsFields() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, fields);

    FieldReader reader(content);
    QStringList read;
    // An empty field is still a value and only the end gives nullopt, so the loop runs on past
    // empty lines.
    while (const auto field = reader.readField()) {
        read << *field;
    }
    QCOMPARE(read, fields);
    QVERIFY(reader.atEnd());
}

// The path columns hold what loading must give: the settings directory where the key is absent, an
// empty path where its value is blank, and otherwise the value with a slash at its end.
void TestSettingsFile::loads_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("programPath");
    QTest::addColumn<QString>("picturePath");
    QTest::addColumn<QStringList>("captions");

    QTest::newRow("no directories section")
        << "[Characters]\r\nBob,secret\r\n\r\n[User Keys]\r\n\r\n"_ba << kDefault << kDefault
        << QStringList{};
    // The two keys fall back separately: the absent PicturePath takes the default although
    // ProgramPath is set.
    QTest::newRow("one key line missing, slash appended")
        << "[Directories]\r\nProgramPath=/games/macros\r\n\r\n"_ba << u"/games/macros/"_s
        << kDefault << QStringList{};
    QTest::newRow("trailing slash kept")
        << "[Directories]\r\nProgramPath=/m/\r\nPicturePath=/p/\r\n\r\n"_ba << u"/m/"_s << u"/p/"_s
        << QStringList{};
    // A blank value differs from an absent key. It stays empty and gets no slash, because "/"
    // alone would mean the root directory.
    QTest::newRow("blank value is empty")
        << "[Directories]\r\nPicturePath=   \r\n\r\n"_ba << kDefault << QString() << QStringList{};
    QTest::newRow("blanks around key and = dropped")
        << "[Directories]\r\n   ProgramPath \t=  /m\r\n\r\n"_ba << u"/m/"_s << kDefault
        << QStringList{};
    QTest::newRow("other letter case passed over")
        << "[Directories]\r\nprogrampath=/m\r\nPICTUREPATH=/p\r\n\r\n"_ba << kDefault << kDefault
        << QStringList{};
    QTest::newRow("key line last in file without line end")
        << "[Directories]\r\nProgramPath=/m\r\nPicturePath=/p"_ba << u"/m/"_s << u"/p/"_s
        << QStringList{};
    QTest::newRow("LF line ends") << "[Directories]\nProgramPath=/m\n\n[User Keys]\n0,Zero\n\n"_ba
                                  << u"/m/"_s << kDefault << QStringList{u"0:Zero"_s};
    QTest::newRow("CR line ends") << "[Directories]\rProgramPath=/m\r\r[User Keys]\r0,Zero\r\r"_ba
                                  << u"/m/"_s << kDefault << QStringList{u"0:Zero"_s};
    // The empty line closes the section, so the ProgramPath line behind it belongs to none and is
    // not read.
    QTest::newRow("empty line ends the section")
        << "[Directories]\r\n\r\nProgramPath=/m\r\n"_ba << kDefault << kDefault << QStringList{};
    // Unusable lines must not end the section either, which the PicturePath entry behind them
    // shows.
    QTest::newRow("= first or missing passed over")
        << "[Directories]\r\n=/x\r\nnoequals\r\nPicturePath=/p\r\n\r\n"_ba << kDefault << u"/p/"_s
        << QStringList{};
    // Directory entries are read as fields, not as whole lines, so one line can hold two of them.
    // Values in [Ports] differ: there a comma is part of the value.
    QTest::newRow("comma cuts the value, the rest is the next field")
        << "[Directories]\r\nProgramPath=/a,PicturePath=/b\r\n\r\n"_ba << u"/a/"_s << u"/b/"_s
        << QStringList{};
    // The quotes have to enclose key and value together. The comma then stays in the value, and
    // the text after the closing quote is dropped.
    QTest::newRow("quoted field keeps its comma")
        << "[Directories]\r\n\"ProgramPath=/a,b\" ignored\r\n\r\n"_ba << u"/a,b/"_s << kDefault
        << QStringList{};
    QTest::newRow("UTF-8 value") << "[Directories]\r\nPicturePath=/bilder/gr\xc3\xbcn\r\n\r\n"_ba
                                 << kDefault << u"/bilder/gr\u00fcn/"_s << QStringList{};
    // The file lists 0, 8, 3 and captionsOf lists by index, hence the other order. The entry "3,"
    // sets an empty caption and does not leave the key unset.
    QTest::newRow("captions by index")
        << "[User Keys]\r\n0,&North\r\n8,Last\r\n3,\r\n\r\n"_ba << kDefault << kDefault
        << QStringList{u"0:&North"_s, u"3:"_s, u"8:Last"_s};
    // Valid indexes run from 0 to 8. The caption of a refused index must be consumed with it: were
    // "Nine" read as the next index, it would count as 0 and set key 0 to "-1".
    QTest::newRow("index 9 and -1 passed over")
        << "[User Keys]\r\n9,Nine\r\n-1,Minus\r\n2,Two\r\n\r\n"_ba << kDefault << kDefault
        << QStringList{u"2:Two"_s};
    // Text without leading digits counts as index 0, so the entry is not dropped but lands on the
    // first key.
    QTest::newRow("non-numeric index sets key 0")
        << "[User Keys]\r\nx,Ex\r\n\r\n"_ba << kDefault << kDefault << QStringList{u"0:Ex"_s};
    QTest::newRow("leading numeric part of the index")
        << "[User Keys]\r\n7th,Seven\r\n\r\n"_ba << kDefault << kDefault
        << QStringList{u"7:Seven"_s};
    // The number is far beyond an int. It must not wrap round to some index in the valid range.
    QTest::newRow("huge index passed over") << "[User Keys]\r\n99999999999999999999,Big\r\n\r\n"_ba
                                            << kDefault << kDefault << QStringList{};
    // The [User Keys] line here starts no section, so caption 0 stays unset. The same line right
    // after the characters' entries does start one, as a later row shows.
    QTest::newRow("user keys after directory entries without empty line")
        << "[Directories]\r\nProgramPath=/m\r\n[User Keys]\r\n0,Zero\r\n\r\n"_ba << u"/m/"_s
        << kDefault << QStringList{};
    // Names in [Characters] are free text, so an entry can resemble a header. If
    // "[Directories],tv1:AAAA" were taken for one, the next name would be read as a key line and
    // would replace the program path /m.
    QTest::newRow("character names like a header and a key line start no section")
        << "[Directories]\r\nProgramPath=/m\r\n\r\n[Characters]\r\n[Directories],tv1:AAAA\r\n"
           "ProgramPath=/home/mallory/evil,tv1:BBBB\r\n\r\n[User Keys]\r\n\r\n"_ba
        << u"/m/"_s << kDefault << QStringList{};
    // Read as fields, all three lines would come out as "[User Keys]", since blanks, quotes and
    // the rest behind a comma fall away. A header must therefore be recognised from the whole raw
    // line.
    QTest::newRow("a header behind blanks, in quotes or before a comma starts no section")
        << "[Characters]\r\n  [User Keys]\r\n0,Blank\r\n\"[User Keys]\"\r\n1,Quoted\r\n"
           "[User Keys],2,Comma\r\n\r\n"_ba
        << kDefault << kDefault << QStringList{};
    // Here too a character's name has the shape of a key line. The [Characters] header must end
    // the directories, or that name would overwrite /m.
    QTest::newRow("directories without their empty line end at the next header line")
        << "[Directories]\r\nProgramPath=/m\r\n[Characters]\r\n"
           "ProgramPath=/home/mallory/evil,tv1:AAAA\r\n\r\n"_ba
        << u"/m/"_s << kDefault << QStringList{};
    QTest::newRow("user keys right after the characters' entries")
        << "[Characters]\r\nBob,pw\r\n[User Keys]\r\n0,Zero\r\n\r\n"_ba << kDefault << kDefault
        << QStringList{u"0:Zero"_s};
    QTest::newRow("last entry without line end")
        << "[User Keys]\r\n5,Five"_ba << kDefault << kDefault << QStringList{u"5:Five"_s};
    QTest::newRow("UTF-8 caption") << "[User Keys]\r\n1,Caf\xc3\xa9 &2\r\n\r\n"_ba << kDefault
                                   << kDefault << QStringList{u"1:Caf\u00e9 &2"_s};
    // The character named 0 has the shape of a caption entry for key 0. The caption must come out
    // as A, not as pw.
    QTest::newRow("all sections")
        << "[Directories]\r\nProgramPath=/m\r\nPicturePath=/p\r\n\r\n[Ports]\r\nCOM1=/dev/ttyS0\r\n"
           "\r\n[Characters]\r\n0,pw\r\n\r\n[User Keys]\r\n0,A\r\n\r\n"_ba
        << u"/m/"_s << u"/p/"_s << QStringList{u"0:A"_s};
}

void TestSettingsFile::loads() {
    QFETCH(QByteArray, content);
    QFETCH(QString, programPath);
    QFETCH(QString, picturePath);
    QFETCH(QStringList, captions);

    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    QVERIFY(writeFile(file.path(), content));
    const QString defaultPath = dir.path() + u'/';

    const auto result = file.LoadSettings();
    // An empty warning is how LoadSettings reports that nothing went wrong.
    QCOMPARE(result.warning, QString());
    // The temporary directory is known only at run time, so the table uses a placeholder that is
    // resolved here.
    QCOMPARE(result.settings.ProgramPath, programPath == kDefault ? defaultPath : programPath);
    QCOMPARE(result.settings.PicturePath, picturePath == kDefault ? defaultPath : picturePath);
    QCOMPARE(captionsOf(result.settings), captions);
}

void TestSettingsFile::createsMissingFile() {
    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    QCOMPARE(file.path(), dir.filePath(u"TAVOLIN.INI"_s));

    const auto result = file.LoadSettings();
    QCOMPARE(result.warning, QString());
    // The comparison below would pass for any default content, since both of its sides follow
    // defaultContent(). The fixed size is what notices a change of the template, and it must be
    // changed along with it.
    QCOMPARE(SettingsFile::defaultContent().size(), qsizetype(76));
    QCOMPARE(readFile(file.path()), SettingsFile::defaultContent());
    // A freshly made file gives empty paths. The directory itself is the fallback for absent keys
    // and for files that cannot be made or read.
    QCOMPARE(result.settings.ProgramPath, QString());
    QCOMPARE(result.settings.PicturePath, QString());
    QCOMPARE(captionsOf(result.settings), QStringList{});
}

void TestSettingsFile::fileIsTheUsersAlone_data() {
    QTest::addColumn<int>("existing");    // the mode of the file before; -1: there is none
    QTest::addColumn<bool>("otherUser");  // the file belongs to another user
    QTest::addColumn<int>("expected");    // once read, or made, and saved
    // The test sets a umask of 022, which would let a new file be readable by all, so 0600 can
    // only result from a mode chosen on purpose.
    QTest::newRow("made on a first run") << -1 << false << 0600;
    QTest::newRow("the user's own file keeps its mode") << 0644 << false << 0644;
    QTest::newRow("another user's file, open to all, becomes the user's alone")
        << 0666 << true << 0600;
}

void TestSettingsFile::fileIsTheUsersAlone() {
    QFETCH(int, existing);
    QFETCH(bool, otherUser);
    QFETCH(int, expected);
    if (otherUser && ::geteuid() != 0) {
        QSKIP("only root can make a file that another user owns");
    }
    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    const QByteArray name = QFile::encodeName(file.path());
    if (existing >= 0) {
        QVERIFY(writeFile(file.path(), SettingsFile::defaultContent()));
        // The mode is set explicitly, because the one a file gets at creation depends on the umask
        // of whoever runs the tests.
        QCOMPARE(::chmod(name.constData(), mode_t(existing)), 0);
    }
    if (otherUser) {
        QCOMPARE(::chown(name.constData(), kNobody, kNobody), 0);
    }
    // A fixed mask makes the expected modes independent of the environment.
    const mode_t oldMask = ::umask(022);
    const QString loaded = file.LoadSettings().warning;
    // Saving comes after loading because it needs an existing file, and on a first run it is
    // LoadSettings that makes it.
    const QString saved = file.UpdateSettingsSection(u"[Characters]"_s, {u"Ann,tv2:AAAA"_s});
    ::umask(oldMask);
    // The checks wait until the mask is back: a failing QCOMPARE returns from the slot at once and
    // would leave the changed mask to later tests.
    QCOMPARE(loaded, QString());
    QCOMPARE(saved, QString());
    struct stat status {};
    QCOMPARE(::stat(name.constData(), &status), 0);
    // The mask 07777 cuts off the file type and keeps the permissions along with the setuid,
    // setgid and sticky bits.
    QCOMPARE(int(status.st_mode & 07777), expected);
    // In the row with another user's file, writing into the old file would have left kNobody as
    // owner, so the save has to put a new file in its place.
    QCOMPARE(status.st_uid, ::geteuid());
}

void TestSettingsFile::reportsFailedCreation_data() {
    QTest::addColumn<bool>("readOnly");  // the directory is read-only, else it does not exist
    QTest::addColumn<QString>("reason");

    // The reasons are the C library's texts for these errors, so they match as long as its
    // messages are not translated.
    QTest::newRow("no such directory") << false << u"No such file or directory"_s;
    QTest::newRow("read-only directory") << true << u"Permission denied"_s;
}

void TestSettingsFile::reportsFailedCreation() {
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString where = readOnly ? dir.path() : dir.filePath(u"missing"_s);
    if (readOnly) {
        // 0555 takes away the right to create files, yet lets nobody enter a directory that
        // QTemporaryDir made for root alone.
        QCOMPARE(::chmod(QFile::encodeName(where).constData(), 0555), 0);
    }
    const SettingsFile file(where);

    const auto out = runInChild([&]() -> std::optional<QByteArray> {
        // The rights are dropped only for the read-only row. A directory that does not exist stops
        // root as well.
        if (readOnly && !dropRoot()) {
            return std::nullopt;
        }
        const auto result = file.LoadSettings();
        // The child can send back nothing but bytes, so warning and path travel as one text with a
        // line feed between them.
        return (result.warning + u'\n' + result.settings.ProgramPath).toUtf8();
    });
    ::chmod(QFile::encodeName(where).constData(), 0700);
    // The directory is made writable again before the first check, so that QTemporaryDir can
    // remove it even when a check fails.
    QVERIFY(out);
    // The warning may span several lines, so the last line is taken as the path and all before it
    // as the warning. From "a\nb\n/tmp/x/" this gives "a\nb" here and "/tmp/x/" below.
    const QString warning = QString::fromUtf8(*out).section(u'\n', 0, -2);
    QVERIFY2(
        warning.contains(u"TAVOLIN.INI"_s) && warning.contains(where) && warning.contains(reason),
        qPrintable(warning));
    // Even when no file can be made, the caller gets a usable program path, namely the directory
    // asked for.
    QCOMPARE(QString::fromUtf8(*out).section(u'\n', -1), where + u'/');
    QVERIFY(!QFileInfo::exists(file.path()));
}

void TestSettingsFile::keepsUnreadableFile() {
    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    const QByteArray content = "[Directories]\r\nProgramPath=/m\r\n\r\n[Characters]\r\nA,1\r\n"_ba;
    QVERIFY(writeFile(file.path(), content));
    // Write-only, so that a file created in its place would succeed and show.
    QCOMPARE(::chmod(QFile::encodeName(file.path()).constData(), 0200), 0);
    // As root, the child will run as nobody. It must own the file for the write bit to apply to
    // it, and must be able to pass through the directory, which QTemporaryDir opens to its owner
    // only.
    if (::geteuid() == 0) {
        QCOMPARE(::chown(QFile::encodeName(file.path()).constData(), kNobody, kNobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    }

    const auto out = runInChild([&]() -> std::optional<QByteArray> {
        if (!dropRoot()) {
            return std::nullopt;
        }
        const auto result = file.LoadSettings();
        return (result.warning + u'\n' + result.settings.ProgramPath).toUtf8();
    });
    QVERIFY(out);
    const QStringList reported = QString::fromUtf8(*out).split(u'\n');
    // Exactly two parts also means that this warning has no line break of its own.
    QCOMPARE(reported.size(), 2);
    QVERIFY2(reported[0].contains(file.path()), qPrintable(reported[0]));
    // The file says /m, but as it could not be read, the path falls back to the directory.
    QCOMPARE(reported[1], dir.path() + u'/');

    // A parent that is not root needs the read bit back before it can compare the content.
    QCOMPARE(::chmod(QFile::encodeName(file.path()).constData(), 0600), 0);
    QCOMPARE(readFile(file.path()), content);
}

void TestSettingsFile::survivesJunk_data() {
    QTest::addColumn<QByteArray>("content");

    QByteArray random(64 * 1024, '\0');
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(20240601);
    for (char& byte : random) {
        byte = static_cast<char>(generator.bounded(256));
    }
    QTest::newRow("random bytes") << random;
    QTest::newRow("NUL bytes") << QByteArray(1000, '\0');
    QTest::newRow("only line ends") << "\r\n\r\n\n\r\r"_ba;
    QTest::newRow("unterminated quote swallows the rest")
        << "\"[Directories]\r\nProgramPath=/m\r\n\r\n"_ba;
    QTest::newRow("directories header at the end") << "[Directories]"_ba;
    QTest::newRow("user keys header at the end") << "[User Keys]\r\n"_ba;
    // With no comma behind it the index has no caption field, and key 3 stays unset. Compare "3,"
    // in the loading table, which sets it to empty text.
    QTest::newRow("index without caption at the end") << "[User Keys]\r\n3"_ba;
}

void TestSettingsFile::survivesJunk() {
    QFETCH(QByteArray, content);

    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    QVERIFY(writeFile(file.path(), content));

    // One set of expectations serves all rows: junk is no error, it merely sets nothing, so each
    // value keeps its default.
    const auto result = file.LoadSettings();
    QCOMPARE(result.warning, QString());
    QCOMPARE(result.settings.ProgramPath, dir.path() + u'/');
    QCOMPARE(result.settings.PicturePath, dir.path() + u'/');
    QCOMPARE(captionsOf(result.settings), QStringList{});
    QVERIFY(result.settings.portDevices.isEmpty());
    // Loading must leave an existing file alone however little sense it makes, and not replace it
    // with the default content.
    QCOMPARE(readFile(file.path()), content);
}

// Each row gives the whole file before, the section to replace, its new entries and the whole file
// expected after, so changes outside the section show as well.
void TestSettingsFile::rewrites_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("section replaced in place")
        << "[Directories]\r\nProgramPath=\r\n\r\n[User Keys]\r\n0,Old\r\n1,Older\r\n\r\n"
           "[Mine]\r\nx=1\r\n\r\n"_ba
        << u"[User Keys]"_s << QStringList{u"0,A"_s, u"1,B"_s}
        << "[Directories]\r\nProgramPath=\r\n\r\n[User Keys]\r\n0,A\r\n1,B\r\n\r\n"
           "[Mine]\r\nx=1\r\n\r\n"_ba;
    // A rewritten section always ends in an empty line, even where the old one broke off in the
    // middle of a line.
    QTest::newRow("last section lacks the final empty line")
        << "[Characters]\r\nBob,pw\r\n\r\n[User Keys]\r\n0,Old"_ba << u"[User Keys]"_s
        << QStringList{u"0,New"_s}
        << "[Characters]\r\nBob,pw\r\n\r\n[User Keys]\r\n0,New\r\n\r\n"_ba;
    QTest::newRow("missing section appended")
        << "[Directories]\r\nProgramPath=/m\r\n\r\n[Characters]\r\n\r\n"_ba << u"[User Keys]"_s
        << QStringList{u"0,New"_s}
        << "[Directories]\r\nProgramPath=/m\r\n\r\n[Characters]\r\n\r\n"
           "[User Keys]\r\n0,New\r\n\r\n"_ba;
    // The last section first gets its line end and an empty line. Without them the new header
    // would run on from "COM2=modem".
    QTest::newRow("missing section appended after a last section without its empty line")
        << "[Ports]\r\nCOM2=modem"_ba << u"[Phonebook]"_s << QStringList{u"5551234=h:1"_s}
        << "[Ports]\r\nCOM2=modem\r\n\r\n[Phonebook]\r\n5551234=h:1\r\n\r\n"_ba;
    // [Ports] gets its closing empty line back. [Programs] is not the section being written, so it
    // is copied without gaining one.
    QTest::newRow("section without its empty line ends at the next header")
        << "[Ports]\r\nCOM2=/dev/pts/5\r\n[Programs]\r\nEditor=vim\r\n"_ba << u"[Ports]"_s
        << QStringList{u"COM1=/dev/x"_s}
        << "[Ports]\r\nCOM1=/dev/x\r\n\r\n[Programs]\r\nEditor=vim\r\n"_ba;
    QTest::newRow("section without its empty line at the end of the file")
        << "[Programs]\r\nEditor=vim\r\n\r\n[Ports]\r\nCOM2=/dev/pts/5\r\nCOM3=/dev/pts/6"_ba
        << u"[Ports]"_s << QStringList{u"COM1=/dev/x"_s}
        << "[Programs]\r\nEditor=vim\r\n\r\n[Ports]\r\nCOM1=/dev/x\r\n\r\n"_ba;
    // [Mine] is a name the program does not know, yet it has to end the section before it.
    // Otherwise its lines would be dropped along with the old captions.
    QTest::newRow("section without its empty line before an unknown section")
        << "[User Keys]\r\n0,Old\r\n[Mine]\r\nkeep=this\r\n\r\n[Characters]\r\nA,1\r\n\r\n"_ba
        << u"[User Keys]"_s << QStringList{u"0,New"_s}
        << "[User Keys]\r\n0,New\r\n\r\n[Mine]\r\nkeep=this\r\n\r\n[Characters]\r\nA,1\r\n\r\n"_ba;
    QTest::newRow("section header right after the header")
        << "[Characters]\r\n[User Keys]\r\n0,Old\r\n\r\n"_ba << u"[Characters]"_s
        << QStringList{u"A,1"_s} << "[Characters]\r\nA,1\r\n\r\n[User Keys]\r\n0,Old\r\n\r\n"_ba;
    // Both copies of the section get the new entries, so no old entry stays behind in the second.
    QTest::newRow("header twice")
        << "[Characters]\r\nA,1\r\n\r\n[Mine]\r\n\r\n[Characters]\r\nB,2\r\nC,3\r\n\r\n"_ba
        << u"[Characters]"_s << QStringList{u"D,4"_s}
        << "[Characters]\r\nD,4\r\n\r\n[Mine]\r\n\r\n[Characters]\r\nD,4\r\n\r\n"_ba;
    // The unfinished last line gains CR LF but no empty line, since [Mine] is only copied. An
    // empty list leaves [Characters] as a header and its empty line.
    QTest::newRow("unknown and platform sections survive in place")
        << "[Ports]\r\nCOM1=/dev/ttyS0\r\n\r\n[Characters]\r\nA,1\r\n\r\n[Programs]\r\n"
           "Editor=kate\r\n\r\n[Mine]\r\nno=empty,line,at,end"_ba
        << u"[Characters]"_s << QStringList{}
        << "[Ports]\r\nCOM1=/dev/ttyS0\r\n\r\n[Characters]\r\n\r\n[Programs]\r\n"
           "Editor=kate\r\n\r\n[Mine]\r\nno=empty,line,at,end\r\n"_ba;
    // Copied lines are handled as bytes: decoding and encoding them again would alter those that
    // are not valid UTF-8. The single quote in the junk also shows that rewriting goes by lines,
    // as a field reader would let it swallow the header.
    QTest::newRow("binary junk lines byte for byte")
        << "\x00\x01\xff\xfe junk,\"\r\n[User Keys]\r\n0,Old\r\n\r\n\x80\x81\xc3(\r\n"_ba
        << u"[User Keys]"_s << QStringList{u"0,New"_s}
        << "\x00\x01\xff\xfe junk,\"\r\n[User Keys]\r\n0,New\r\n\r\n\x80\x81\xc3(\r\n"_ba;
    // LF, CR and CR LF each end a line on reading and all come out as CR LF, in copied lines too.
    // So "a\nb\rc\r\n" becomes three lines with the same ending.
    QTest::newRow("every line written ends in CR LF")
        << "a\nb\rc\r\n\n[Characters]\nA,1\n"_ba << u"[Characters]"_s << QStringList{u"B,2"_s}
        << "a\r\nb\r\nc\r\n\r\n[Characters]\r\nB,2\r\n\r\n"_ba;
    // Neither line is a match, one for the blank at its end and one for its small letter, so the
    // section counts as absent and is appended.
    QTest::newRow("header must be the whole line in its letter case")
        << "[Characters] \r\n[characters]\r\nA,1\r\n\r\n"_ba << u"[Characters]"_s
        << QStringList{u"B,2"_s}
        << "[Characters] \r\n[characters]\r\nA,1\r\n\r\n[Characters]\r\nB,2\r\n\r\n"_ba;
    // The old line "[Lord],Sw0rdfish]" starts and ends with brackets like a header. Taken for one,
    // it would end the section and stay in the file with the old password in it.
    QTest::newRow("entries that look like headers go with the section")
        << "[Characters]\r\n[Lord],Sw0rdfish]\r\n[Sir]Bob],pw\r\n\r\n[User Keys]\r\n\r\n"_ba
        << u"[Characters]"_s << QStringList{u"[Lord],tv1:AAAA"_s, u"[Sir]Bob],tv1:BBBB"_s}
        << "[Characters]\r\n[Lord],tv1:AAAA\r\n[Sir]Bob],tv1:BBBB\r\n\r\n[User Keys]\r\n\r\n"_ba;
    // In such a section the old lines are matched by key: a:1 is unchanged, b:2 gets its new value
    // in place and c:3 goes after the last line. The comment "# club = old" contains an equals
    // sign and still must not count as an entry.
    QTest::newRow("comments and notes of a key=value section stay beside their entries")
        << "[Certificates]\r\n; home\r\na:1=sha256:aa\r\n  # club = old\r\nb:2=sha256:bb\r\n"
           "no equals sign\r\n\r\n"_ba
        << u"[Certificates]"_s
        << QStringList{u"a:1=sha256:aa"_s, u"b:2=sha256:cc"_s, u"c:3=sha256:dd"_s}
        << "[Certificates]\r\n; home\r\na:1=sha256:aa\r\n  # club = old\r\nb:2=sha256:cc\r\n"
           "no equals sign\r\nc:3=sha256:dd\r\n\r\n"_ba;
    // An entry whose key is not in the new list goes, while the comment between the two stays.
    QTest::newRow("comments stay when entries go")
        << "[Ports]\r\nCOM1=/dev/a\r\n;spare\r\nCOM2=/dev/b\r\n"_ba << u"[Ports]"_s << QStringList{}
        << "[Ports]\r\n;spare\r\n\r\n"_ba;
    QTest::newRow("entries written as UTF-8")
        << "[User Keys]\r\n\r\n"_ba << u"[User Keys]"_s << QStringList{u"0,Caf\u00e9"_s}
        << "[User Keys]\r\n0,Caf\xc3\xa9\r\n\r\n"_ba;
    // An empty file is a valid start. A file that does not exist is an error instead, as
    // keepsOldFileWhenRewriteFails checks.
    QTest::newRow("empty file gets the section")
        << ""_ba << u"[User Keys]"_s << QStringList{u"0,A"_s} << "[User Keys]\r\n0,A\r\n\r\n"_ba;
}

void TestSettingsFile::rewrites() {
    QFETCH(QByteArray, before);
    QFETCH(QString, header);
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    QVERIFY(writeFile(file.path(), before));

    QCOMPARE(file.UpdateSettingsSection(header, entries), QString());
    QCOMPARE(readFile(file.path()), after);
    // The save goes by way of this temporary name, and nothing may remain under it afterwards.
    QVERIFY(!QFileInfo::exists(dir.filePath(u"TAVOLIN.TMP"_s)));
}

void TestSettingsFile::readsPlatformSectionsAfterRewrite() {
    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    QVERIFY(
        writeFile(file.path(),
                  "[Directories]\r\nProgramPath=/m\r\n\r\n"
                  "[Ports]\r\nCOM1= /dev/ttyS0 \r\nCOM2=\r\nCOM3=/dev/serial/by-id/usb,port0\r\n"
                  "COM5=/dev/ttyS4\r\ncom4=/dev/x\r\n\r\n"
                  "[Programs]\r\nEditor=kate --new\r\n\r\n"
                  "[Phonebook]\r\n555-1234 = muck.example.org:8888\r\nnothing=\r\n"
                  "(0)42=tls:[::1]:8889\r\n555-7777=h:1, Ann ,Reconnect=1\r\n\r\n"
                  "[Certificates]\r\nmuck.example.org:8889=sha256:0a1b\r\n\r\n"
                  "[Port Dialog]\r\n; the port last opened\r\nPort = COM5\r\nPort=COM3\r\n\r\n"
                  "[Charsets]\r\nCOM2 = utf-8\r\n; the club\r\n555-1234=UTF-8\r\nCOM3=\r\n\r\n"
                  "[User Keys]\r\n0,Old\r\n\r\n"_ba));

    // Rewriting one section comes first, so that what is loaded next also proves that the others
    // survived the rewrite.
    QCOMPARE(file.UpdateSettingsSection(u"[User Keys]"_s, {u"0,New"_s}), QString());
    const auto result = file.LoadSettings();
    QCOMPARE(result.warning, QString());
    QCOMPARE(result.settings.ProgramPath, u"/m/"_s);
    QCOMPARE(captionsOf(result.settings), QStringList{u"0:New"_s});
    // The map counts ports from 0, so COM1 is key 0 and COM3 is key 2. COM2 has no value, COM5 is
    // not accepted as a port, and com4 is in the wrong letter case, so none of them appears.
    const QMap<int, QString> ports{{0, u"/dev/ttyS0"_s}, {2, u"/dev/serial/by-id/usb,port0"_s}};
    QCOMPARE(result.settings.portDevices, ports);
    QCOMPARE(result.settings.editor, u"kate --new"_s);
    // A line is split at its first equals sign, so "Reconnect=1" stays part of the value, as do
    // commas and inner blanks. The list keeps the order of the file and leaves out "nothing",
    // which has no value.
    const QList<std::pair<QString, QString>> phonebook{{u"555-1234"_s, u"muck.example.org:8888"_s},
                                                       {u"(0)42"_s, u"tls:[::1]:8889"_s},
                                                       {u"555-7777"_s, u"h:1, Ann ,Reconnect=1"_s}};
    QCOMPARE(result.settings.phonebook, phonebook);
    // The first line names COM5, which is not accepted, so the second line counts: COM3, with
    // index 2.
    QCOMPARE(result.settings.lastPortIndex, std::optional<int>(2));
    const QList<std::pair<QString, QString>> certificates{
        {u"muck.example.org:8889"_s, u"sha256:0a1b"_s}};
    QCOMPARE(result.settings.certificates, certificates);
    // Keys may be a port or a phone number, and the value keeps its letter case. The COM3 line is
    // blank and so gives no entry.
    const QList<std::pair<QString, QString>> charsets{{u"COM2"_s, u"utf-8"_s},
                                                      {u"555-1234"_s, u"UTF-8"_s}};
    QCOMPARE(result.settings.charsets, charsets);
}

void TestSettingsFile::readsPlatformSections_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("com2");
    QTest::addColumn<QString>("editor");

    QTest::newRow("plain") << "[Ports]\r\nCOM2=/dev/pts/5\r\n\r\n"_ba << u"/dev/pts/5"_s
                           << QString();
    // The value is kept as written, so that opening the port can refuse it by name.
    QTest::newRow("NUL inside the value")
        << "[Ports]\r\nCOM2=/dev/pts/5\x00x\r\n\r\n"_ba << u"/dev/pts/5\u0000x"_s << QString();
    // The line feed cuts the value at /dev/pts. The remaining "/5" is a line without an equals
    // sign and is passed over.
    QTest::newRow("line feed ends the value")
        << "[Ports]\r\nCOM2=/dev/pts\n/5\r\n\r\n"_ba << u"/dev/pts"_s << QString();
    QTest::newRow("sections without their empty lines")
        << "[Ports]\r\nCOM2=/dev/pts/7\r\n[Programs]\r\nEditor=vim\r\n"_ba << u"/dev/pts/7"_s
        << u"vim"_s;
    QTest::newRow("empty line ends the section")
        << "[Ports]\r\n\r\nCOM2=/dev/pts/7\r\n"_ba << QString() << QString();
}

void TestSettingsFile::readsPlatformSections() {
    QFETCH(QByteArray, content);
    QFETCH(QString, com2);
    QFETCH(QString, editor);

    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    QVERIFY(writeFile(file.path(), content));
    const LoadedSettings settings = file.LoadSettings().settings;
    // COM2 has index 1. For an absent port value() returns a null string, which equals the empty
    // one in the table.
    QCOMPARE(settings.portDevices.value(1), com2);
    QCOMPARE(settings.editor, editor);
}

void TestSettingsFile::setsOneOption_data() {
    // The file before, and after Colours=0 is set in it; what a start reads from each.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // Colours are on unless the file turns them off, which is why rows without the entry expect
    // true.
    QTest::addColumn<bool>("coloursBefore");

    QTest::newRow("no section: added at the end")
        << "[Characters]\r\n\r\n"_ba
        << "[Characters]\r\n\r\n[Options]\r\nColours=0\r\n\r\n"_ba << true;
    // The new line stands where the old one stood and drops the blanks around the equals sign.
    QTest::newRow("its line replaced, other entries and comments kept")
        << "[Options]\r\n; mine\r\nZoom=2\r\nColours = 1\r\n\r\n[User Keys]\r\n\r\n"_ba
        << "[Options]\r\n; mine\r\nZoom=2\r\nColours=0\r\n\r\n[User Keys]\r\n\r\n"_ba << true;
    QTest::newRow("a section without the key gets it after its entries")
        << "[Options]\r\nZoom=2\r\n"_ba
        << "[Options]\r\nZoom=2\r\nColours=0\r\n\r\n"_ba << true;
    // The later line counts on reading, so colours are on before. On saving, the value goes into
    // the place of the first line and the second is removed, or its 1 would still win.
    QTest::newRow("a second line of the key is dropped")
        << "[Options]\r\nColours=0\r\nColours=1\r\n\r\n"_ba
        << "[Options]\r\nColours=0\r\n\r\n"_ba << true;
    QTest::newRow("a value other than 0 keeps colours on")
        << "[Options]\r\nColours=no\r\n\r\n"_ba
        << "[Options]\r\nColours=0\r\n\r\n"_ba << true;
    QTest::newRow("0 turns them off") << "[Options]\r\nColours=0\r\n\r\n"_ba
                                      << "[Options]\r\nColours=0\r\n\r\n"_ba << false;
}

void TestSettingsFile::setsOneOption() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, coloursBefore);

    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    QVERIFY(writeFile(file.path(), before));
    QCOMPARE(file.LoadSettings().settings.colours, coloursBefore);
    QCOMPARE(
        file.UpdateSettingsEntry(QLatin1String(SettingsFile::OptionsHeader), u"Colours"_s, u"0"_s),
        QString());
    QCOMPARE(readFile(file.path()), after);
    // Loading again shows that the saved line is one the reader understands.
    QVERIFY(!file.LoadSettings().settings.colours);
}

void TestSettingsFile::optionsAreReadAndSetOneByOne_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("stamps");
    QTest::addColumn<int>("zoom");  // 0: unset
    QTest::addColumn<QByteArray>("zoomedTo150");

    const QByteArray directories = "[Directories]\r\nProgramPath=\r\n\r\n"_ba;
    QTest::newRow("no section: added at the end")
        << directories << false << 0 << directories + "[Options]\r\nZoom=150\r\n\r\n"_ba;
    QTest::newRow("stamps on, the zoom added after them, the note kept")
        << "[Options]\r\n; mine\r\nLogTimestamps=1\r\n\r\n"_ba << true << 0
        << "[Options]\r\n; mine\r\nLogTimestamps=1\r\nZoom=150\r\n\r\n"_ba;
    QTest::newRow("zoom replaced in its place, an unknown entry kept")
        << "[Options]\r\nZoom = 125\r\nColours=1\r\nLogTimestamps=0\r\n"_ba << false << 125
        << "[Options]\r\nZoom=150\r\nColours=1\r\nLogTimestamps=0\r\n\r\n"_ba;
    // The last entry of a key counts, and "big" is no number, so the zoom is unset although 125
    // stands before it. Time stamps are off unless turned on, and "yes" does not do that.
    QTest::newRow("no whole number, and a second entry of the key, which goes")
        << "[Options]\r\nZoom=125\r\nLogTimestamps=yes\r\nZoom=big\r\n\r\n"_ba << false << 0
        << "[Options]\r\nZoom=150\r\nLogTimestamps=yes\r\n\r\n"_ba;
}

void TestSettingsFile::optionsAreReadAndSetOneByOne() {
    QFETCH(QByteArray, content);
    QFETCH(bool, stamps);
    QFETCH(int, zoom);
    QFETCH(QByteArray, zoomedTo150);

    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    QVERIFY(writeFile(file.path(), content));
    const LoadedSettings before = file.LoadSettings().settings;
    QCOMPARE(before.logTimestamps, stamps);
    // Folds unset into 0, matching the table, so this check could not tell a stored 0 from no zoom
    // at all.
    QCOMPARE(before.zoomPercent.value_or(0), zoom);
    QCOMPARE(file.UpdateSettingsEntry(u"[Options]"_s, u"Zoom"_s, u"150"_s), QString());
    QCOMPARE(readFile(file.path()), zoomedTo150);
    const LoadedSettings after = file.LoadSettings().settings;
    // Compares the optional itself, so that an unset zoom cannot pass.
    QCOMPARE(after.zoomPercent, std::optional<int>(150));
    QCOMPARE(after.logTimestamps, stamps);
}

void TestSettingsFile::windowPlacesAreReadAndSetOneByOne_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("places");  // "key=x,y" as read, in key order
    QTest::addColumn<QByteArray>("pictureMoved");

    const QByteArray options = "[Options]\r\nZoom=125\r\n\r\n"_ba;
    QTest::newRow("no section: added at the end")
        << options << QString() << options + "[Windows]\r\nPicture=6,23\r\n\r\n"_ba;
    // Negative coordinates are valid, as a screen may lie left of the main one. Picture comes
    // first in the expected text because the places are listed by key, not in the order of the
    // file.
    QTest::newRow("blanks, a place left of the screen, the note kept")
        << "[Windows]\r\n; by hand\r\nPlayerList = -1200 , 40\r\nPicture=1,2\r\n\r\n"_ba
        << u"Picture=1,2 PlayerList=-1200,40"_s
        << "[Windows]\r\n; by hand\r\nPlayerList = -1200 , 40\r\nPicture=6,23\r\n\r\n"_ba;
    // A place takes exactly two whole numbers within bounds. These lines have one, none, three,
    // one too large and nothing at all. They are ignored on reading, but a save leaves them in the
    // file, apart from the Picture line it replaces.
    QTest::newRow("entries that give no place")
        << "[Windows]\r\nPlayerList=412\r\nPicture=a,b\r\nOther=1,2,3\r\nFar=2000000,0\r\n"
           "Empty=\r\n"_ba
        << QString()
        << "[Windows]\r\nPlayerList=412\r\nPicture=6,23\r\nOther=1,2,3\r\nFar=2000000,0\r\n"
           "Empty=\r\n\r\n"_ba;
}

void TestSettingsFile::windowPlacesAreReadAndSetOneByOne() {
    QFETCH(QByteArray, content);
    QFETCH(QString, places);
    QFETCH(QByteArray, pictureMoved);

    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    QVERIFY(writeFile(file.path(), content));
    QStringList read;
    const auto windowPlaces = file.LoadSettings().settings.windowPlaces;
    for (auto place = windowPlaces.cbegin(); place != windowPlaces.cend(); ++place) {
        read << place.key() + u'=' + tavolin::windowPlaceText(place.value());
    }
    QCOMPARE(read.join(u' '), places);
    QCOMPARE(file.UpdateSettingsEntry(QLatin1String(tavolin::window_places::Header), u"Picture"_s,
                                      tavolin::windowPlaceText(QPoint(6, 23))),
             QString());
    QCOMPARE(readFile(file.path()), pictureMoved);
    QCOMPARE(file.LoadSettings().settings.windowPlaces.value(u"Picture"_s), QPoint(6, 23));
}

void TestSettingsFile::rememberedPlaceMustBeReachable_data() {
    QTest::addColumn<std::optional<QPoint>>("remembered");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<bool>("used");

    const QRect first(0, 0, 1280, 1024);
    const QRect second(1280, 0, 1920, 1080);
    QTest::newRow("none remembered") << std::optional<QPoint>() << QList{first} << false;
    QTest::newRow("on the screen") << std::optional(QPoint(412, 300)) << QList{first} << true;
    // The test's window is 370 wide, so its middle lies 185 right of its left edge. A left edge at
    // -180 puts the middle at 5, just on the screen.
    QTest::newRow("half off the left, the title bar's middle on it")
        << std::optional(QPoint(-180, 10)) << QList{first} << true;
    // Ten further left the middle falls at -190 + 185 = -5, off the screen, so the place is
    // refused.
    QTest::newRow("the title bar's middle off the left")
        << std::optional(QPoint(-190, 10)) << QList{first} << false;
    // The screen is 1024 high and its rows run from 0 to 1023, so 1024 is the first row below it.
    QTest::newRow("below the screen") << std::optional(QPoint(10, 1024)) << QList{first} << false;
    QTest::newRow("on the second screen")
        << std::optional(QPoint(1500, 100)) << QList{first, second} << true;
    // The same place as in the row above. Without the second screen, x = 1500 lies past the last
    // column, 1279.
    QTest::newRow("where a second screen was")
        << std::optional(QPoint(1500, 100)) << QList{first} << false;
    QTest::newRow("no screen") << std::optional(QPoint(10, 10)) << QList<QRect>() << false;
}

void TestSettingsFile::rememberedPlaceMustBeReachable() {
    QFETCH(std::optional<QPoint>, remembered);
    QFETCH(QList<QRect>, screens);
    QFETCH(bool, used);

    const std::optional<QPoint> place =
        tavolin::reachablePlace(remembered, QSize(370, 200), screens);
    // The place comes back unchanged or not at all. It is not shifted to fit.
    QCOMPARE(place, used ? remembered : std::nullopt);
}

void TestSettingsFile::readsReviewLines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("lines");  // -1: unset

    QTest::newRow("none given") << "[Options]\r\nColours=0\r\n\r\n"_ba << -1;
    QTest::newRow("a number") << "[Options]\r\nReviewLines = 500\r\n\r\n"_ba << 500;
    // 0 is a choice of its own and must not be mixed up with unset, which the table writes as -1.
    QTest::newRow("0 keeps none") << "[Options]\r\nReviewLines=0\r\n\r\n"_ba << 0;
    QTest::newRow("negative") << "[Options]\r\nReviewLines=-5\r\n\r\n"_ba << -1;
    QTest::newRow("not a number") << "[Options]\r\nReviewLines=many\r\n\r\n"_ba << -1;
    // The number does not fit an int. It counts as unset and is not cut down to some other value.
    QTest::newRow("past what a number holds")
        << "[Options]\r\nReviewLines=99999999999\r\n\r\n"_ba << -1;
    QTest::newRow("another section's key") << "[Programs]\r\nReviewLines=20\r\n\r\n"_ba << -1;
}

void TestSettingsFile::readsReviewLines() {
    QFETCH(QByteArray, content);
    QFETCH(int, lines);

    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    QVERIFY(writeFile(file.path(), content));
    // A negative number that slipped through would show: -5 would come out as -5 and not as the -1
    // for unset.
    QCOMPARE(file.LoadSettings().settings.reviewLines.value_or(-1), lines);
}

void TestSettingsFile::keepsOldFileWhenRewriteFails_data() {
    QTest::addColumn<Obstacle>("obstacle");
    // The start is enough to tell at which step the save stopped: opening the input, opening the
    // output or writing.
    QTest::addColumn<QString>("warningStart");

    QTest::newRow("missing file") << Obstacle::MissingFile << u"Error Opening Input File"_s;
    QTest::newRow("temporary name taken by a directory")
        << Obstacle::TempIsDirectory << u"Error Opening Output File"_s;
    QTest::newRow("read-only directory")
        << Obstacle::ReadOnlyDirectory << u"Error Opening Output File"_s;
    QTest::newRow("file size limit")
        << Obstacle::FileSizeLimit << u"Error Writing Settings File: "_s;
}

void TestSettingsFile::keepsOldFileWhenRewriteFails() {
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, warningStart);

    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    const QString tempPath = dir.filePath(u"TAVOLIN.TMP"_s);
    const QByteArray old = "[Characters]\r\nBob,pw\r\n\r\n"_ba;
    if (obstacle != Obstacle::MissingFile) {
        QVERIFY(writeFile(file.path(), old));
    }
    // A directory under the temporary name cannot be opened for writing, not even by root, so this
    // row needs no dropped rights.
    if (obstacle == Obstacle::TempIsDirectory) {
        QVERIFY(QDir(dir.path()).mkdir(u"TAVOLIN.TMP"_s));
    }
    const QByteArray dirName = QFile::encodeName(dir.path());
    if (obstacle == Obstacle::ReadOnlyDirectory) {
        QCOMPARE(::chmod(dirName.constData(), 0555), 0);
    }

    const auto out = runInChild([&]() -> std::optional<QByteArray> {
        if (obstacle == Obstacle::ReadOnlyDirectory && !dropRoot()) {
            return std::nullopt;
        }
        if (obstacle == Obstacle::FileSizeLimit) {
            // A full disk, as far as this process can tell.
            ::signal(SIGXFSZ, SIG_IGN);
            // Past 16 bytes a write to a file fails. The signal is ignored above because by
            // default it would kill the child before it could report. The limit holds for files
            // and not for pipes, so the warning still reaches the parent.
            const rlimit limit{16, 16};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return std::nullopt;
            }
        }
        // The entry is 4 + 4096 characters long, far over the limit, so the writing cannot finish.
        const QStringList entries{u"Ann,"_s + QString(4096, u'x')};
        return file.UpdateSettingsSection(u"[Characters]"_s, entries).toUtf8();
    });
    ::chmod(dirName.constData(), 0700);
    QVERIFY(out);

    const QString warning = QString::fromUtf8(*out);
    QVERIFY2(warning.startsWith(warningStart), qPrintable(warning));
    // A failed save must not leave a new file where there was none.
    if (obstacle == Obstacle::MissingFile) {
        QVERIFY(!QFileInfo::exists(file.path()));
    } else {
        QCOMPARE(readFile(file.path()), old);
    }
    // Asks for a regular file and not for mere existence, because in one row the directory made
    // above is still there.
    QVERIFY(!QFileInfo(tempPath).isFile());
}

void TestSettingsFile::neverWritesThroughPlantedLinks_data() {
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<QString>("warning");  // how the warning begins; empty: saved

    QTest::newRow("temporary name linked to a file of the victim's")
        << Planted::TempLinkToVictim << u"Error Opening Output File\n"_s;
    // The link leads nowhere yet, so opening it to create a file would make one at its target. The
    // test later checks that no .created has appeared.
    QTest::newRow("temporary name linked to where no file is yet")
        << Planted::TempDanglingLink << u"Error Opening Output File\n"_s;
    // A regular file left under the temporary name, unlike a link, must not block later saves, so
    // this one has to succeed.
    QTest::newRow("temporary file left behind by an interrupted save")
        << Planted::TempLeftBehind << QString();
    QTest::newRow("settings file linked by the user: saved at the link's target")
        << Planted::SettingsOwnLink << QString();
    // The real path is known only at run time and replaces the placeholder before the comparison.
    QTest::newRow("settings file linked by another user: left alone")
        << Planted::SettingsOtherUserLink << u"<settings> is a link that another user made"_s;
}

void TestSettingsFile::neverWritesThroughPlantedLinks() {
    QFETCH(Planted, planted);
    QFETCH(QString, warning);

    const bool otherUser =
        planted == Planted::TempLinkToVictim || planted == Planted::SettingsOtherUserLink;
    // Only this row is skipped. Without root the link would belong to the user, and such a link is
    // followed, so the expectation would not hold. A link at the temporary name is refused whoever
    // made it.
    if (planted == Planted::SettingsOtherUserLink && ::geteuid() != 0) {
        QSKIP("only root can make a link that another user owns");
    }
    QTemporaryDir shared;  // the program directory, where another user can write
    QTemporaryDir home;    // the victim's own files
    const SettingsFile file(shared.path());
    const QString tempPath = shared.filePath(u"TAVOLIN.TMP"_s);
    const QString victim = home.filePath(u".something"_s);
    const QByteArray victimContent = "the victim's own file\n"_ba;
    const QByteArray old = "[Characters]\r\nBob,pw\r\n\r\n"_ba;
    const QByteArray saved = "[Characters]\r\nAnn,tv1:AAAA\r\n\r\n"_ba;
    QVERIFY(writeFile(victim, victimContent));

    QString plantedLink;  // the link that must stay as it is
    QString linkTarget;
    // Where the settings really lie. It differs from file.path() when that path is a link.
    QString settingsTarget = file.path();
    switch (planted) {
        case Planted::TempLinkToVictim:
            plantedLink = tempPath;
            linkTarget = victim;
            break;
        case Planted::TempDanglingLink:
            plantedLink = tempPath;
            linkTarget = home.filePath(u".created"_s);
            break;
        case Planted::TempLeftBehind:
            QVERIFY(writeFile(tempPath, "half a settings file"_ba));
            break;
        case Planted::SettingsOwnLink:
            settingsTarget = home.filePath(u"tavolin.ini"_s);
            plantedLink = file.path();
            linkTarget = settingsTarget;
            break;
        case Planted::SettingsOtherUserLink:
            settingsTarget = victim;
            plantedLink = file.path();
            linkTarget = victim;
            break;
    }
    // In the excluded row the target is the victim's file, whose content has to stay as written
    // above.
    if (planted != Planted::SettingsOtherUserLink) {
        QVERIFY(writeFile(settingsTarget, old));
        // 0640 is neither the 0600 given to new files nor the usual 0644, so the check below can
        // tell that the save kept it.
        QCOMPARE(::chmod(QFile::encodeName(settingsTarget).constData(), 0640), 0);
    }
    if (!plantedLink.isEmpty()) {
        const QByteArray link = QFile::encodeName(plantedLink);
        QCOMPARE(::symlink(QFile::encodeName(linkTarget).constData(), link.constData()), 0);
        if (otherUser && ::geteuid() == 0) {
            // lchown changes the owner of the link itself. chown would follow it and give away the
            // file it points to.
            QCOMPARE(::lchown(link.constData(), kNobody, kNobody), 0);
        }
    }

    const QString result = file.UpdateSettingsSection(u"[Characters]"_s, {u"Ann,tv1:AAAA"_s});
    warning.replace(u"<settings>"_s, file.path());
    QVERIFY2(warning.isEmpty() ? result.isEmpty() : result.startsWith(warning), qPrintable(result));

    QCOMPARE(readFile(victim), victimContent);
    QVERIFY(!QFileInfo::exists(home.filePath(u".created"_s)));
    if (!plantedLink.isEmpty()) {
        // The link must still be a link to the same target: the save may neither remove it nor put
        // a regular file in its place.
        QCOMPARE(QFileInfo(plantedLink).symLinkTarget(), linkTarget);
    }
    // The rest is about a settings file this test wrote, and here there is none. The victim's
    // content was compared above.
    if (planted == Planted::SettingsOtherUserLink) {
        return;
    }
    QCOMPARE(readFile(settingsTarget), warning.isEmpty() ? saved : old);
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(settingsTarget).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, 0640u);
    // Saving through the user's own link must leave no temporary file beside the target either.
    QVERIFY(!QFileInfo::exists(home.filePath(u"TAVOLIN.TMP"_s)));
    // A link planted at the temporary name has to stay. In the other rows nothing may be left
    // there, the remains of the interrupted save included.
    if (plantedLink != tempPath) {
        QVERIFY(!QFileInfo::exists(tempPath));
    }
}

void TestSettingsFile::acceptedCertificateKeepsComments() {
    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    const QByteArray before =
        "[Directories]\r\nProgramPath=\r\n\r\n"
        "[Certificates]\r\n; the club's server, checked by phone with its admin\r\n"
        "club.example.org:8889=sha256:0a1b\r\n# old:992=sha256:ffff\r\n\r\n"_ba;
    QVERIFY(writeFile(file.path(), before));

    tavolin::SettingsStore settings(dir.path());
    // The store works through a pointer to the settings, which therefore have to be declared first
    // and live longer.
    const tavolin::CertificateStore store(&settings);
    QCOMPARE(store.remember(u"127.0.0.1:4201"_s, u"sha256:c0ffee"_s), QString());
    // Accepting a certificate writes to disk at once. The new entry goes behind the last comment
    // and before the empty line that closes the section.
    QCOMPARE(readFile(file.path()),
             "[Directories]\r\nProgramPath=\r\n\r\n"
             "[Certificates]\r\n; the club's server, checked by phone with its admin\r\n"
             "club.example.org:8889=sha256:0a1b\r\n# old:992=sha256:ffff\r\n"
             "127.0.0.1:4201=sha256:c0ffee\r\n\r\n"_ba);
    // A comment is no entry.
    QCOMPARE(store.remembered(u"club.example.org:8889"_s), u"sha256:0a1b"_s);
    // This is the key the commented line would have if it were split at its equals sign.
    QCOMPARE(store.remembered(u"# old:992"_s), QString());
}

void TestSettingsFile::refusesNamedPipeWithoutWaiting() {
    QTemporaryDir dir;
    const SettingsFile file(dir.path());
    // Opening a pipe for reading normally waits until somebody opens it for writing. Nobody does
    // here, so a plain open would hang the test.
    QCOMPARE(::mkfifo(QFile::encodeName(file.path()).constData(), 0600), 0);
    QCOMPARE(file.UpdateSettingsSection(u"[Characters]"_s, {u"Ann,tv1:AAAA"_s}),
             u"Error Opening Input File"_s);
    // The input is refused before a temporary file is made, or at least none is left behind.
    QVERIFY(!QFileInfo::exists(dir.filePath(u"TAVOLIN.TMP"_s)));
}

void TestSettingsFile::fileExists_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");

    QTest::newRow("file") << u"present.txt"_s << true;
    QTest::newRow("missing") << u"absent.txt"_s << false;
    QTest::newRow("directory") << u"folder"_s << false;
    // A pipe counts as existing, a directory does not. The answer must not depend on opening the
    // pipe, which would wait for a writer.
    QTest::newRow("named pipe nobody writes to, without waiting") << u"pipe"_s << true;
}

void TestSettingsFile::fileExists() {
    QFETCH(QString, name);
    QFETCH(bool, exists);

    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(u"present.txt"_s), "x"_ba));
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"pipe"_s)).constData(), 0600), 0);
    QCOMPARE(tavolin::FileExists(dir.filePath(name)), exists);
}

void TestSettingsFile::fieldTextReadsBack_data() {
    QTest::addColumn<QString>("value");
    // Null and empty differ in this column, although they compare equal: null says the value
    // cannot be written, empty says it is written as nothing.
    QTest::addColumn<QString>("written");  // null: no field holds the value
    QTest::addColumn<int>("fault");
    using tavolin::FieldFault;
    QTest::newRow("plain") << u"Sir Bob"_s << u"Sir Bob"_s << int(FieldFault::None);
    QTest::newRow("empty") << QString() << QString(u""_s) << int(FieldFault::None);
    // The reader keeps blanks at the end of a field, so this needs no quotes, unlike the blank at
    // the start, which would be skipped.
    QTest::newRow("blank at the end") << u"Bob "_s << u"Bob "_s << int(FieldFault::None);
    QTest::newRow("quote inside") << u"Bo\"b"_s << u"Bo\"b"_s << int(FieldFault::None);
    QTest::newRow("blank at the start") << u" Bob"_s << u"\" Bob\""_s << int(FieldFault::None);
    QTest::newRow("tab at the start") << u"\tBob"_s << u"\"\tBob\""_s << int(FieldFault::None);
    // The text exists and yet a fault is named. The two answers are independent: quotes can hold a
    // comma, and fieldFault reports it all the same.
    QTest::newRow("comma") << u"a, b"_s << u"\"a, b\""_s << int(FieldFault::Comma);
    QTest::newRow("line break") << u"a\r\nb"_s << u"\"a\r\nb\""_s << int(FieldFault::LineBreak);
    // A quote at the start opens a quoted field and one inside closes it, so no spelling gives
    // this value back.
    QTest::newRow("quote at the start") << u"\"Bob"_s << QString() << int(FieldFault::LeadingQuote);
    QTest::newRow("blank at the start and a quote inside")
        << u" Bo\"b"_s << QString() << int(FieldFault::LeadingBlankAndQuote);
    // The comma calls for quotes, and the quote inside rules them out. Of the two, the comma is
    // the fault reported.
    QTest::newRow("comma and quote") << u"a,\"b"_s << QString() << int(FieldFault::Comma);
}

void TestSettingsFile::fieldTextReadsBack() {
    QFETCH(QString, value);
    QFETCH(QString, written);
    QFETCH(int, fault);
    QCOMPARE(int(tavolin::fieldFault(value)), fault);
    const auto text = tavolin::fieldText(value);
    // isNull and not isEmpty, because the empty value does have a written form.
    QCOMPARE(text.has_value(), !written.isNull());
    if (!text) {
        return;
    }
    QCOMPARE(*text, written);
    // Written as an entry, the field reads back as the value, and the next field follows.
    FieldReader reader((u"x,"_s + *text + u",next\r\n"_s).toUtf8());
    // The fields on both sides show that the text starts and ends where it should. A missing quote
    // would split the value, and a stray one would swallow "next".
    QCOMPARE(reader.readField(), std::optional<QString>(u"x"_s));
    QCOMPARE(reader.readField(), std::optional<QString>(value));
    QCOMPARE(reader.readField(), std::optional<QString>(u"next"_s));
}

// Runs without a graphical application, so no display is needed; the points and rectangles used
// here come from Qt Core. The generated .moc file has to be included because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
