/*
 * Checks how the names of the macro keys are loaded from the settings file, renamed, saved and
 * kept equal between several MacroKeys. Most tests write a settings file into a directory of its
 * own, open a SettingsStore on that directory, build MacroKeys on the store and then load the
 * stored names into them. A rename is checked in three places: the name in memory, the nameChanged
 * signal and the exact bytes of the file. Two MacroKeys have only the store in common, and through
 * it one follows the other.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "macros/macro_keys.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"

using namespace tavolin;
using namespace Qt::StringLiterals;

namespace {

// Stands first in the files written here, so comparing the whole content also shows that a save
// leaves other sections alone.
const QByteArray Directories = "[Directories]\r\nProgramPath=\r\nPicturePath=\r\n\r\n";

// "[User Keys]" with the design names, but `second` for key 1 and `fifth` for key 4.
QByteArray keysSection(const QByteArray& second, const QByteArray& fifth) {
    // Each line is the key, counted from 0, and its caption, whose design form counts from 1: key
    // 1 is "User &2". Both arguments go in as raw file text, so a caller must supply any quotes
    // the file should hold.
    return "[User Keys]\r\n0,User &1\r\n1," + second + "\r\n2,User &3\r\n3,User &4\r\n4," + fifth +
           "\r\n5,User &6\r\n6,User &7\r\n7,User &8\r\n8,User &9\r\n\r\n";
}

// A settings file holding `content`, in a directory of its own.
struct SettingsDirectory {
    // The directory member exists before this body runs, so path() can be used here. A constructor
    // cannot fail a test, so the outcome is kept in `written` for the test to verify.
    explicit SettingsDirectory(const QByteArray& content) {
        QFile file(SettingsFile(path()).path());
        // Comparing the count catches a partial write. The file closes at the end of the
        // constructor, before a test reads it.
        written = file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    QString path() const { return directory.path(); }

    QByteArray content() const {
        QFile file(SettingsFile(path()).path());
        // An unreadable file gives empty content, which fails the comparison with the expected
        // text.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Keys loaded from the file, as the program starts with them.
    void loadInto(MacroKeys& keys) const {
        // Reads the file afresh on each call, so after a save it gives what is really on disk.
        keys.load(SettingsFile(path()).LoadSettings().settings.userKeyCaptions);
    }

    // Removes the directory and the settings file in it when the test ends.
    QTemporaryDir directory;
    bool written = false;
};

}  // namespace

class TestMacroKeys : public QObject {
    Q_OBJECT
private slots:
    void loadKeepsTheDesignNamesOfKeysNotStored();
    void renameSaves_data();
    void renameSaves();
    void renameKeepsTheNameWhenTheFileCannotBeWritten();
    void nameProblem_data();
    void nameProblem();
    void aRenameIsFollowedByTheKeysOfEveryWindow_data();
    void aRenameIsFollowedByTheKeysOfEveryWindow();
};

void TestMacroKeys::loadKeepsTheDesignNamesOfKeysNotStored() {
    // Key 2 has a new name, key 3 its design name and key 8 an empty one; the other six have no
    // line.
    SettingsDirectory settings(Directories + "[User Keys]\r\n2,&Loot\r\n3,User &4\r\n8,\r\n\r\n");
    QVERIFY(settings.written);
    SettingsStore store(settings.path());
    MacroKeys keys(store);
    QSignalSpy changed(&keys, &MacroKeys::nameChanged);
    settings.loadInto(keys);
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(keys.names(),
             (QStringList{u"User &1"_s, u"User &2"_s, u"&Loot"_s, u"User &4"_s, u"User &5"_s,
                          u"User &6"_s, u"User &7"_s, u"User &8"_s, QString()}));
    // Only the names that differ are told.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0), (QVariantList{2, u"&Loot"_s}));
    // An empty name that is stored counts as a name and replaces "User &9", unlike a key without a
    // line, which keeps its design name.
    QCOMPARE(changed.at(1), (QVariantList{8, QString()}));
}

void TestMacroKeys::renameSaves_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("name");  // for key 1
    QTest::addColumn<QByteArray>("after");

    const QByteArray characters = "[Characters]\r\nBob,pw\r\n\r\n";
    // The empty section is filled where it stands, between the characters and the ports.
    QTest::newRow("the new name with the other eight, the rest kept")
        << Directories + characters + "[User Keys]\r\n\r\n" + "[Ports]\r\nCOM2=/dev/x\r\n\r\n"
        << u"Loot"_s
        << Directories + characters + keysSection("Loot", "User &5") +
               "[Ports]\r\nCOM2=/dev/x\r\n\r\n";
    QTest::newRow("an empty name") << Directories + "[User Keys]\r\n\r\n"
                                   << QString() << Directories + keysSection("", "User &5");
    // The quotes exist only in the file; in memory the name stays " Loot" with its blank.
    QTest::newRow("a leading blank is quoted")
        << Directories + "[User Keys]\r\n\r\n"
        << u" Loot"_s << Directories + keysSection("\" Loot\"", "User &5");
    // nameProblem() refuses such a name when typed, but a file edited by hand may hold it.
    // Renaming key 1 must write key 4 back unchanged.
    QTest::newRow("a hand-quoted name with a comma keeps its quotes")
        << Directories + "[User Keys]\r\n4,\"a, b\"\r\n\r\n"
        << u"Loot"_s << Directories + keysSection("Loot", "\"a, b\"");
    QTest::newRow("a missing section goes at the end")
        << Directories + characters << u"Loot"_s
        << Directories + characters + keysSection("Loot", "User &5");
}

void TestMacroKeys::renameSaves() {
    QFETCH(QByteArray, before);
    QFETCH(QString, name);
    QFETCH(QByteArray, after);

    SettingsDirectory settings(before);
    QVERIFY(settings.written);
    SettingsStore store(settings.path());
    MacroKeys keys(store);
    settings.loadInto(keys);
    // Watches only after loading, because the row with a stored name for key 4 already signals a
    // change while it loads.
    QSignalSpy changed(&keys, &MacroKeys::nameChanged);
    QCOMPARE(keys.rename(1, name), QString());
    QCOMPARE(settings.content(), after);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0), (QVariantList{1, name}));
    QCOMPARE(keys.name(1), name);

    // Read back, the file gives the same names.
    MacroKeys reread(store);
    // New MacroKeys start from the design names, so equality here can only come from the file.
    settings.loadInto(reread);
    QCOMPARE(reread.names(), keys.names());
}

void TestMacroKeys::renameKeepsTheNameWhenTheFileCannotBeWritten() {
    // No settings file is written here, so the save finds nothing to read and update.
    QTemporaryDir empty;
    SettingsStore store(empty.path());
    MacroKeys keys(store);
    QSignalSpy changed(&keys, &MacroKeys::nameChanged);
    QCOMPARE(keys.rename(3, u"Loot"_s), u"Error Opening Input File"_s);
    // The failed save must not leave a new file behind. The new name still holds in memory and is
    // signalled, so the caller gets both the change and the error text.
    QVERIFY(!QFile::exists(SettingsFile(empty.path()).path()));
    QCOMPARE(keys.name(3), u"Loot"_s);
    QCOMPARE(changed.size(), 1);
}

void TestMacroKeys::nameProblem_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");
    QTest::newRow("a name") << u"&Loot"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    // A quote is allowed after the first character, unless the name also begins with a blank.
    QTest::newRow("a quote inside") << u"say \"hi\""_s << QString();
    QTest::newRow("comma") << u"Lo,ot"_s << u"A key name cannot contain a comma (,)."_s;
    QTest::newRow("leading quote")
        << u"\"Loot"_s << u"A key name cannot begin with a double quote (\")."_s;
    // The expected text is built with fieldFaultText(), so rewording a fault there does not break
    // this row.
    QTest::newRow("line break") << u"Lo\not"_s
                                << u"A key name cannot "_s + fieldFaultText(FieldFault::LineBreak) +
                                       u'.';
    // Each half is allowed alone: " Loot" is saved in quotes and say "hi" is a valid name. Only
    // the two together are refused.
    QTest::newRow("leading blank and a quote")
        << u" say \"hi\""_s
        << u"A key name cannot "_s + fieldFaultText(FieldFault::LeadingBlankAndQuote) + u'.';
}

void TestMacroKeys::nameProblem() {
    QFETCH(QString, name);
    QFETCH(QString, problem);
    QCOMPARE(MacroKeys::nameProblem(name), problem);
}

void TestMacroKeys::aRenameIsFollowedByTheKeysOfEveryWindow_data() {
    // One row for each form a name takes in the file: bare, in quotes and empty.
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"&Loot"_s;
    QTest::newRow("stored in quotes") << u" Loot"_s;
    QTest::newRow("empty") << QString();
}

void TestMacroKeys::aRenameIsFollowedByTheKeysOfEveryWindow() {
    QFETCH(QString, name);
    // Keys 1 and 4 start with names unlike the design ones, so a key falling back to its design
    // name would show.
    SettingsDirectory settings(Directories + keysSection("Second", "Fifth"));
    QVERIFY(settings.written);
    SettingsStore store(settings.path());
    MacroKeys renamer(store);
    MacroKeys follower(store);
    settings.loadInto(renamer);
    settings.loadInto(follower);
    // Both spies start after the two loads, so they count only what the rename causes.
    QSignalSpy followed(&follower, &MacroKeys::nameChanged);
    QSignalSpy saves(&store, &SettingsStore::changed);

    QCOMPARE(renamer.rename(4, name), QString());
    // No event loop runs in between, so the follower must be up to date by the time rename()
    // returns.
    QCOMPARE(follower.names(), renamer.names());
    QCOMPARE(follower.name(4), name);
    QCOMPARE(followed.size(), 1);
    QCOMPARE(followed.at(0), (QVariantList{4, name}));
    // The follower only read: one save, and the file as the renamer wrote it.
    QCOMPARE(saves.size(), 1);
    QCOMPARE(renamer.name(4), name);
    // Renaming key 4 leaves the stored name of key 1 as it was.
    QCOMPARE(renamer.name(1), u"Second"_s);
}

QTEST_GUILESS_MAIN(TestMacroKeys)
#include "tst_macro_keys.moc"
