/*
 * Tests the settings store against a real TAVOLIN.INI in a temporary folder, judging it by the
 * file's bytes, the settings read back and the changed signal. The binary has two roles: started
 * with the writer argument, a folder and a header, it saves one section over and over; otherwise
 * it runs the test slots. The first test starts two copies of its own binary as writers, releases
 * them over standard input and checks their exit codes and the file. The other tests stay in one
 * process, with one or two stores on the folder. Tests that update settings load them first,
 * because an update without a file is expected to fail.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>
#include <vector>

#include "settings/settings_store.h"
#include "test_files.h"

using namespace Qt::StringLiterals;
using tavolin::LoadedSettings;
using tavolin::SettingsStore;
using tavolin::testing::readFile;
using tavolin::testing::writeFile;

namespace {

// What the test binary does when started as one of the writers: `SavesPerWriter` saves of its
// own section, each with the next number, once its parent says go.
constexpr auto WriterArgument = "--save-section";
// Both roles use this number: a writer counts up to it, and the parent then looks for "Saved=150"
// under both headers.
constexpr int SavesPerWriter = 150;

// The result becomes the writer's exit code: 0 when all saves held, 1 when a save failed or a
// value was lost, 2 when standard input closed without a line.
int saveSectionManyTimes(const QString& directory, const QString& header) {
    SettingsStore store(directory);
    // The parent writes one line once both writers run, so that their saves overlap.
    char go[8];
    // This blocks until the parent writes "go", so a writer that starts early does not run ahead
    // of the other.
    if (std::fgets(go, sizeof go, stdin) == nullptr) {
        return 2;
    }
    const QString path = QDir(directory).filePath(u"TAVOLIN.INI"_s);
    for (int n = 1; n <= SavesPerWriter; ++n) {
        // Whatever the other writer saved since, this writer's last value is still there.
        const QByteArray last =
            header.toLatin1() + "\r\nSaved=" + QByteArray::number(n - 1) + "\r\n";
        // The first round has no earlier value to look for. At n = 2 the file must hold the header
        // directly followed by "Saved=1"; matching the header too keeps the other writer's equal
        // number from passing for this one.
        if (n > 1 && !readFile(path).contains(last)) {
            std::fprintf(stderr, "%s was lost\n", qPrintable(header));
            return 1;
        }
        const QString problem = store.UpdateSettingsSection(header, {u"Saved=%1"_s.arg(n)});
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "save %d failed: %s\n", n, qPrintable(problem));
            return 1;
        }
    }
    return 0;
}

}  // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT
private slots:
    void twoProgramsSavingAtOnceKeepBothSections();
    void changedFollowsEachSuccessfulRewrite();
    void sectionFromCurrentSettingsSeesWhatTheFileHoldsNow();
    void changedNamesTheSectionRewritten();
    void twoStoresOnOneFolderKeepEachOthersSaves();
    void readingTheCurrentSettingsWritesNothing();
};

// Checks that two processes rewriting different sections of one file do not undo each other's
// saves.
void TestSettingsStore::twoProgramsSavingAtOnceKeepBothSections() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Loading puts the default file in place before the writers start, since they do nothing but
    // update.
    QVERIFY(SettingsStore(dir.path()).LoadSettings().warning.isEmpty());

    const QStringList headers = {u"[First Writer]"_s, u"[Second Writer]"_s};
    // Declared after the folder, so an early return from a failed check destroys the processes,
    // and thereby kills them, before the folder is removed.
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString& header : headers) {
        auto& writer = writers.emplace_back(std::make_unique<QProcess>());
        // Passes the writers' messages on to the test's own error output, where a lost or failed
        // save can be read.
        writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer->start(QCoreApplication::applicationFilePath(),
                      {QString::fromLatin1(WriterArgument), dir.path(), header});
        QVERIFY(writer->waitForStarted());
    }
    // A separate loop, because both writers must be running before the first one is released.
    for (auto& writer : writers) {
        writer->write("go\n");
        QVERIFY(writer->waitForBytesWritten());
    }
    for (auto& writer : writers) {
        QVERIFY(writer->waitForFinished(240000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer->exitCode(), 0);
    }

    const QByteArray content = readFile(QDir(dir.path()).filePath(u"TAVOLIN.INI"_s));
    for (const QString& header : headers) {
        const QByteArray last =
            header.toLatin1() + "\r\nSaved=" + QByteArray::number(SavesPerWriter) + "\r\n";
        QVERIFY2(content.contains(last), content.constData());
    }
    // The default sections must still stand unchanged at the front after 300 rewrites by two
    // processes.
    QVERIFY(content.startsWith(tavolin::SettingsFile::defaultContent()));
}

void TestSettingsStore::changedFollowsEachSuccessfulRewrite() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SettingsStore store(dir.path());
    QCOMPARE(store.directory(), dir.path());
    QSignalSpy changed(&store, &SettingsStore::changed);

    // Without a file there is nothing to rewrite.
    QVERIFY(!store.UpdateSettingsEntry(u"[Options]"_s, u"Zoom"_s, u"125"_s).isEmpty());
    QCOMPARE(changed.count(), 0);

    QVERIFY(store.LoadSettings().warning.isEmpty());
    // Loading creates the file here, and that must not count as a change.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(store.UpdateSettingsEntry(u"[Options]"_s, u"Zoom"_s, u"125"_s), QString());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(store.UpdateSettingsSection(u"[Port Dialog]"_s, {u"Port=COM3"_s}), QString());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(store.LoadSettings().settings.zoomPercent, 125);
    // The port is saved by name but read back as an index: COM3 is expected as 2.
    QCOMPARE(store.LoadSettings().settings.lastPortIndex, 2);
}

void TestSettingsStore::sectionFromCurrentSettingsSeesWhatTheFileHoldsNow() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SettingsStore store(dir.path());
    QVERIFY(store.LoadSettings().warning.isEmpty());
    // Another copy of the program saved a certificate after this one read the file.
    const QString path = QDir(dir.path()).filePath(u"TAVOLIN.INI"_s);
    writeFile(path, readFile(path) + "[Certificates]\r\nold.example:23=sha256:aa\r\n");

    // The callback gets the settings as the file holds them at the moment of saving, not as loaded
    // above, so the certificate added in between can be carried over.
    const QString problem =
        store.UpdateSettingsSection(u"[Certificates]"_s, [](const LoadedSettings& current) {
            QStringList entries;
            // The returned list replaces the whole section, so the existing pairs are turned back
            // into "key=value" lines; an entry left out here would be dropped.
            for (const auto& [key, value] : current.certificates) {
                entries << key + u'=' + value;
            }
            return entries << u"new.example:992=sha256:bb"_s;
        });
    QCOMPARE(problem, QString());
    // Compares exact bytes: the old entry comes before the new one, and the rewritten section ends
    // with a blank line that the appended text did not have.
    QCOMPARE(readFile(path), tavolin::SettingsFile::defaultContent() +
                                 "[Certificates]\r\nold.example:23=sha256:aa\r\n"
                                 "new.example:992=sha256:bb\r\n\r\n");
}

void TestSettingsStore::changedNamesTheSectionRewritten() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SettingsStore store(dir.path());
    QVERIFY(store.LoadSettings().warning.isEmpty());
    QSignalSpy changed(&store, &SettingsStore::changed);

    QCOMPARE(store.UpdateSettingsEntry(u"[Options]"_s, u"Zoom"_s, u"125"_s), QString());
    QCOMPARE(store.UpdateSettingsSection(u"[User Keys]"_s, {u"0,Hello"_s}), QString());
    // A callback that returns no entries still counts as a successful rewrite and must be
    // signalled.
    QCOMPARE(store.UpdateSettingsSection(u"[Certificates]"_s,
                                         [](const LoadedSettings&) { return QStringList(); }),
             QString());
    QCOMPARE(changed.count(), 3);
    // The first index is the emission, in the order of the calls above; the second is the signal's
    // argument, the header with its brackets.
    QCOMPARE(changed.at(0).at(0).toString(), u"[Options]"_s);
    QCOMPARE(changed.at(1).at(0).toString(), u"[User Keys]"_s);
    QCOMPARE(changed.at(2).at(0).toString(), u"[Certificates]"_s);
}

void TestSettingsStore::twoStoresOnOneFolderKeepEachOthersSaves() {
    // Two windows' worth of savers on one folder, each saving in turn what it knew before the
    // other's save.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SettingsStore first(dir.path());
    SettingsStore second(dir.path());
    QVERIFY(first.LoadSettings().warning.isEmpty());
    QVERIFY(second.LoadSettings().warning.isEmpty());
    // Builds a callback that appends one entry to the certificates it is shown. The entry is
    // captured by value because the callback outlives the parameter.
    const auto addCertificate = [](const QString& entry) {
        return [entry](const LoadedSettings& now) {
            QStringList entries;
            for (const auto& [key, value] : now.certificates) {
                entries << key + u'=' + value;
            }
            return entries << entry;
        };
    };

    QCOMPARE(first.UpdateSettingsSection(u"[User Keys]"_s, {u"0,First"_s}), QString());
    QCOMPARE(second.UpdateSettingsSection(u"[Characters]"_s, {u"Ann,secret"_s}), QString());
    QCOMPARE(first.UpdateSettingsEntry(u"[Options]"_s, u"Colours"_s, u"0"_s), QString());
    // Same section, other key: the first store's Colours=0 must survive this save of Zoom.
    QCOMPARE(second.UpdateSettingsEntry(u"[Options]"_s, u"Zoom"_s, u"150"_s), QString());
    QCOMPARE(first.UpdateSettingsSection(u"[Certificates]"_s, addCertificate(u"a:992=sha256:aa"_s)),
             QString());
    QCOMPARE(
        second.UpdateSettingsSection(u"[Certificates]"_s, addCertificate(u"b:992=sha256:bb"_s)),
        QString());
    // Here both stores write the same section, so the later save wins and "Second" replaces
    // "First".
    QCOMPARE(second.UpdateSettingsSection(u"[User Keys]"_s, {u"0,Second"_s}), QString());

    // Read through the first store, although the last save came from the second.
    const auto now = first.readCurrent();
    QVERIFY(now.has_value());
    QCOMPARE(now->userKeyCaptions[0], u"Second"_s);
    QCOMPARE(now->colours, false);
    QCOMPARE(now->zoomPercent, 150);
    QCOMPARE(now->certificates.size(), 2);
    QCOMPARE(now->certificates.at(0).first, u"a:992"_s);
    QCOMPARE(now->certificates.at(1).first, u"b:992"_s);
    const QByteArray content = readFile(QDir(dir.path()).filePath(u"TAVOLIN.INI"_s));
    QVERIFY2(content.contains("[Characters]\r\nAnn,secret\r\n"), content.constData());
    QVERIFY(content.startsWith("[Directories]\r\nProgramPath=\r\nPicturePath=\r\n\r\n"));
}

void TestSettingsStore::readingTheCurrentSettingsWritesNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SettingsStore store(dir.path());
    QSignalSpy changed(&store, &SettingsStore::changed);
    const QString path = QDir(dir.path()).filePath(u"TAVOLIN.INI"_s);

    // A missing file stays missing.
    QVERIFY(!store.readCurrent().has_value());
    QVERIFY(!QFile::exists(path));

    const QByteArray written = "[User Keys]\r\n0,Mine\r\n";
    // The file lacks the default sections on purpose: if reading filled them in on disk, the byte
    // comparison below would fail.
    writeFile(path, written);
    const auto current = store.readCurrent();
    QVERIFY(current.has_value());
    QCOMPARE(current->userKeyCaptions[0], u"Mine"_s);
    // The file names no program path, so the store's folder with a trailing slash is supplied in
    // memory.
    QCOMPARE(current->ProgramPath, dir.path() + u'/');
    QCOMPARE(readFile(path), written);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"TAVOLIN.INI"_s});
    QCOMPARE(changed.count(), 0);
}

int main(int argc, char* argv[]) {
    // Four arguments count the program name itself. This is tested before the test runner starts,
    // so the writer's arguments never reach its parser.
    if (argc == 4 && qstrcmp(argv[1], WriterArgument) == 0) {
        QCoreApplication application(argc, argv);
        return saveSectionManyTimes(QString::fromLocal8Bit(argv[2]),
                                    QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication application(argc, argv);
    TestSettingsStore test;
    // The result is the number of failed tests, so the exit code is zero when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_store.moc"
