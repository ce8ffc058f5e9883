/*
 * Drives the phonebook editor against a real INI file and compares both the worlds it lists and
 * the bytes it leaves on disk. Before a test runs, init() writes the same hand-edited text into a
 * new temporary folder and opens a settings store on it; the editors in the tests share that
 * store. Changes go through add(), edit() and remove(), which answer with an empty string on
 * success and with a message for the player otherwise. The expected files are made by replacing
 * pieces of HandEdited, so bytes that a change should leave alone are compared too.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "modem/phonebook_editor.h"
#include "settings/settings_store.h"
#include "test_files.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

// A phonebook as a player edits it by hand: comments, blanks, an entry of the format before
// names, a second entry for a number and a charset keyed as written elsewhere.
const QByteArray HandEdited =
    "[Directories]\r\n"
    "ProgramPath=\r\n"
    "\r\n"
    "[Phonebook]\r\n"
    "; my worlds\r\n"
    "555-1234 = muck.example.org:8888 , Ann , Reconnect=1\r\n"
    "5559876=tls:secure.example.org:8889,Bob,Name=The Spire,Open=1\r\n"
    "# old server\r\n"
    "5551234=old.example.org:23\r\n"
    "5550000=[::1]:7777,,Initialize=0\r\n"
    "\r\n"
    "[Charsets]\r\n"
    "COM1 = windows-1252\r\n"
    "5559876=utf-8\r\n"
    "\r\n"_ba;

// Fills in number, address and name and leaves character, charset and the options at their
// defaults. An entry made this way is saved as its address alone, as in
// "777=theirs.example.org:7".
World world(const QString& number, const QString& address, const QString& name = {}) {
    World made;
    made.entry.number = number;
    made.entry.address = address;
    made.entry.name = name;
    return made;
}

}  // namespace

// The private slots are the tests, and a slot ending in _data feeds its rows to the slot of the
// same name. init() is the exception: Qt Test calls it before a test function and again before a
// further data row, so a save made by one cannot be seen by the next.
class TestPhonebookEditor : public QObject {
    Q_OBJECT
private slots:
    void init();
    void readsAHandEditedFile();
    void namesAndOpenFields_data();
    void namesAndOpenFields();
    void addKeepsTheOtherLines();
    void editChangesOnlyItsEntry();
    void renumberingMovesTheCharset();
    void removeTakesTheEntryAndItsCharset();
    void anotherWindowsSaveIsKept();
    void refusals_data();
    void refusals();

private:
    // Points into dir_, so it can be called only once init() has made the folder.
    QString iniPath() const { return dir_->filePath(u"TAVOLIN.INI"_s); }
    // Reads the file from disk again at each call and asks neither the store nor an editor. A
    // change that reached memory but not the file therefore fails the comparison.
    QByteArray ini() const { return readFile(iniPath()); }

    // Declared before store_, so that at destruction the store goes first and the folder it works
    // in is deleted after it.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<SettingsStore> store_;
};

void TestPhonebookEditor::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The file is in place before the store is made on the folder, so the store finds the
    // hand-edited text and not an empty folder.
    QVERIFY(writeFile(iniPath(), HandEdited));
    store_ = std::make_unique<SettingsStore>(dir_->path());
}

void TestPhonebookEditor::readsAHandEditedFile() {
    const PhonebookEditor editor(*store_);
    const QList<World>& worlds = editor.worlds();
    // 5551234 is 555-1234 again: the first one is the one dialed, and the only one shown.
    QCOMPARE(worlds.size(), 3);
    // The number keeps the spelling of the file, dash included, although dashes do not count when
    // numbers are compared.
    QCOMPARE(worlds[0].entry.number, u"555-1234"_s);
    QCOMPARE(worlds[0].entry.address, u"muck.example.org:8888"_s);
    QCOMPARE(worlds[0].entry.character, u"Ann"_s);
    QVERIFY(worlds[0].entry.reconnect);
    // The first entry has neither Name nor Open and no line in [Charsets]. What is absent reads as
    // empty or off, not as an error.
    QVERIFY(worlds[0].entry.name.isEmpty());
    QVERIFY(!worlds[0].entry.open);
    QVERIFY(worlds[0].charset.isEmpty());
    QCOMPARE(worlds[1].entry.name, u"The Spire"_s);
    QVERIFY(worlds[1].entry.open);
    // The charset is looked up in the other section by the number. The COM1 line there names no
    // entry of the phonebook and adds no world to the list.
    QCOMPARE(worlds[1].charset, u"utf-8"_s);
    // The value is "[::1]:7777,,Initialize=0": the empty field between the commas is an empty
    // character, and the option after it is still read. The colons inside the brackets belong to
    // the address.
    QVERIFY(!worlds[2].entry.initialize);
    QCOMPARE(worlds[2].entry.address, u"[::1]:7777"_s);

    // Takes the path without an editor: the bytes are parsed into settings and the phonebook picks
    // the entries with Open=1. Of the numbers in the file that is 5559876 alone.
    LoadedSettings settings;
    readSettings(HandEdited, settings);
    QCOMPARE(Phonebook(settings.phonebook).numbersToOpen(), QStringList{u"5559876"_s});
}

// The first field of each value is the address h:1, which the test checks for all rows. The
// columns hold what the fields after it should give.
void TestPhonebookEditor::namesAndOpenFields_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("open");
    QTest::newRow("as before") << u"h:1,Ann,Reconnect=1"_s << u""_s << u"Ann"_s << false;
    QTest::newRow("a name and open")
        << u"h:1,Ann,Name=Town,Open=1"_s << u"Town"_s << u"Ann"_s << true;
    // Fields after the address are told apart by their form, not their place. "NAME = Old Town "
    // and "open = 1" are options once blanks and case are ignored, so "Ann", though last, is the
    // character.
    QTest::newRow("before the character, any case, blanks")
        << u"h:1, NAME = Old Town ,open = 1,Ann"_s << u"Old Town"_s << u"Ann"_s << true;
    QTest::newRow("open other than 1 is off") << u"h:1,Open=yes"_s << u""_s << u""_s << false;
    // The field is split at its first "=" only, so the rest, "a=b", is the name.
    QTest::newRow("a name with =") << u"h:1,Name=a=b"_s << u"a=b"_s << u""_s << false;
}

void TestPhonebookEditor::namesAndOpenFields() {
    QFETCH(QString, value);
    QFETCH(QString, name);
    QFETCH(QString, character);
    QFETCH(bool, open);
    const PhonebookEntry entry = readPhonebookEntry(u"555"_s, value);
    QCOMPARE(entry.name, name);
    QCOMPARE(entry.character, character);
    QCOMPARE(entry.open, open);
    QCOMPARE(entry.address, u"h:1"_s);
    // value() need not give back the text that was read, whose order, case and blanks may differ.
    // It must give a text that reads as an equal entry, or saving would change what a player
    // wrote.
    QCOMPARE(readPhonebookEntry(u"555"_s, entry.value()), entry);
}

void TestPhonebookEditor::addKeepsTheOtherLines() {
    PhonebookEditor editor(*store_);
    // The blanks around number, address and name are there to be trimmed: the line expected below
    // begins "555-4242=tls:new" and holds "Name=New World".
    World added = world(u" 555-4242 "_s, u" tls:new.example.org:6000 "_s, u" New World "_s);
    added.entry.character = u"Cid"_s;
    added.entry.open = true;
    added.charset = u"utf-8"_s;
    QCOMPARE(editor.add(added), QString());
    QByteArray expected = HandEdited;
    // The new entry follows the last entry of its section, ahead of the blank line that parts it
    // from [Charsets]. Options at their defaults are not written out.
    expected.replace("5550000=[::1]:7777,,Initialize=0\r\n",
                     "5550000=[::1]:7777,,Initialize=0\r\n"
                     "555-4242=tls:new.example.org:6000,Cid,Name=New World,Open=1\r\n");
    // Adding a charset leaves the line "COM1 = windows-1252" with its blanks, since that line is
    // not replaced here. Moving or removing a charset writes it without them, as the later tests
    // expect.
    expected.replace("5559876=utf-8\r\n", "5559876=utf-8\r\n555-4242=utf-8\r\n");
    QCOMPARE(ini(), expected);
    QCOMPARE(editor.worlds().size(), 4);
    QCOMPARE(editor.worlds().last().entry.name, u"New World"_s);
    QCOMPARE(editor.worlds().last().charset, u"utf-8"_s);
}

void TestPhonebookEditor::editChangesOnlyItsEntry() {
    PhonebookEditor editor(*store_);
    World edited = editor.worlds().at(0);
    edited.entry.name = u"Muck"_s;
    edited.entry.address = u"muck.example.org:9999"_s;
    // The entry is named by its old number, and "5551234" finds "555-1234" because the dash is
    // ignored. The new world carries the number in the spelling to be saved.
    QCOMPARE(editor.edit(u"5551234"_s, edited), QString());
    QByteArray expected = HandEdited;
    // The number's second entry would come back once the first changed: it goes with it.
    expected.replace("555-1234 = muck.example.org:8888 , Ann , Reconnect=1\r\n",
                     "555-1234=muck.example.org:9999,Ann,Reconnect=1,Name=Muck\r\n");
    expected.replace("5551234=old.example.org:23\r\n", "");
    QCOMPARE(ini(), expected);
    // Compares the whole world, so an edit that lost the character or the reconnect option on its
    // way through the file would show here.
    QCOMPARE(editor.worlds().at(0), edited);
}

void TestPhonebookEditor::renumberingMovesTheCharset() {
    PhonebookEditor editor(*store_);
    World edited = editor.worlds().at(1);
    // The old number tells edit() which entry is meant, and the new one inside the world tells it
    // what to write. The charset is keyed by number and has to move along, or the world would lose
    // it.
    edited.entry.number = u"5559999"_s;
    QCOMPARE(editor.edit(u"5559876"_s, edited), QString());
    const QByteArray file = ini();
    QVERIFY(file.contains("\r\n5559999=tls:secure.example.org:8889,Bob,Name=The Spire,Open=1\r\n"));
    // Looks through the whole file, so the old number may remain neither as an entry nor as a key
    // in [Charsets].
    QVERIFY(!file.contains("5559876"));
    QVERIFY(file.contains("[Charsets]\r\nCOM1=windows-1252\r\n5559999=utf-8\r\n\r\n"));
    QCOMPARE(editor.worlds().at(1).charset, u"utf-8"_s);
}

void TestPhonebookEditor::removeTakesTheEntryAndItsCharset() {
    PhonebookEditor editor(*store_);
    QCOMPARE(editor.remove(u"555 9876"_s), QString());
    // The entries left keep their bytes and their order; the comments keep their lines, as
    // every rewrite of a section leaves them.
    QByteArray expected = HandEdited;
    // Entries move up through the places that entries held, while comments stay put. With the
    // second entry gone, 5551234 takes its place above "# old server", and 5550000 takes the place
    // below it.
    expected.replace(
        "5559876=tls:secure.example.org:8889,Bob,Name=The Spire,Open=1\r\n"
        "# old server\r\n"
        "5551234=old.example.org:23\r\n",
        "5551234=old.example.org:23\r\n"
        "# old server\r\n");
    expected.replace("COM1 = windows-1252\r\n5559876=utf-8\r\n", "COM1=windows-1252\r\n");
    QCOMPARE(ini(), expected);
    // Three worlds were shown and one is gone. 5551234 is still in the file but stays hidden
    // behind 555-1234.
    QCOMPARE(editor.worlds().size(), 2);

    // Without a charset, the other section is not touched.
    QCOMPARE(editor.remove(u"5550000"_s), QString());
    QVERIFY(ini().contains("\r\n# old server\r\n\r\n[Charsets]\r\nCOM1=windows-1252\r\n\r\n"));
    // The same call succeeded just before. Removing a number that is not there gives a message and
    // is not passed over as done.
    QCOMPARE(editor.remove(u"5550000"_s), u"The number 5550000 is not in the phonebook."_s);
}

void TestPhonebookEditor::anotherWindowsSaveIsKept() {
    // Both editors are made before either saves, so each starts from a list without the other's
    // world.
    PhonebookEditor mine(*store_);
    PhonebookEditor theirs(*store_);
    QCOMPARE(theirs.add(world(u"777"_s, u"theirs.example.org:7"_s)), QString());
    // Mine read the file before their world came: it neither loses it nor takes its number.
    QCOMPARE(mine.add(world(u"7-7-7"_s, u"mine.example.org:7"_s)),
             u"The number 7-7-7 is already in the phonebook."_s);
    QCOMPARE(mine.add(world(u"778"_s, u"mine.example.org:8"_s)), QString());
    const QByteArray file = ini();
    QVERIFY(file.contains("\r\n777=theirs.example.org:7\r\n778=mine.example.org:8\r\n\r\n"));
    // The three worlds shown at the start, theirs and mine: a save also brings the editor's own
    // list up to date with the file.
    QCOMPARE(mine.worlds().size(), 5);
}

void TestPhonebookEditor::refusals_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("problem");
    // Blanks and dashes do not count in a number, so " - " has nothing left and is treated as
    // empty.
    QTest::newRow("no number") << u" - "_s << u"h:1"_s << u""_s << u""_s
                               << u"The number cannot be empty."_s;
    // Parentheses and blanks are ignored as well, which makes this 5551234 again. The message
    // repeats the number as it was typed.
    QTest::newRow("a number there already, written otherwise")
        << u"(555) 1234"_s << u"h:1"_s << u""_s << u""_s
        << u"The number (555) 1234 is already in the phonebook."_s;
    QTest::newRow("= in the number")
        << u"5=5"_s << u"h:1"_s << u""_s << u""_s
        << u"The number cannot contain \"=\" or a line break, nor begin with \";\", \"#\" or \"[\"."_s;
    QTest::newRow("a comment") << u";555"_s << u"h:1"_s << u""_s << u""_s
                               << u"The number cannot contain \"=\" or a line break, nor begin "
                                  "with \";\", \"#\" or \"[\"."_s;
    QTest::newRow("a port") << u"COM2"_s << u"h:1"_s << u""_s << u""_s
                            << u"The number cannot begin with \"COM\": that names a port."_s;
    QTest::newRow("no address") << u"777"_s << u""_s << u""_s << u""_s
                                << u"The address \"\" is not one the modem can dial: write "
                                   "host:port, [IPv6 address]:port, or either after \"tls:\"."_s;
    // A port has 16 bits and ends at 65535, so an address of the right shape is still refused for
    // its number.
    QTest::newRow("a bad port") << u"777"_s << u"h:99999"_s << u""_s << u""_s
                                << u"The address \"h:99999\" is not one the modem can dial: "
                                   "write host:port, [IPv6 address]:port, or either after "
                                   "\"tls:\"."_s;
    // Commas part the fields of an entry, so "A,B" would read back as the name A and a character
    // B.
    QTest::newRow("a comma in the name")
        << u"777"_s << u"h:1"_s << u"A,B"_s << u""_s << u"The name cannot contain a comma (,)."_s;
    QTest::newRow("a comma in the character") << u"777"_s << u"h:1"_s << u""_s << u"A,B"_s
                                              << u"The character cannot contain a comma (,)."_s;
    // A character is saved as a bare field, and "Open=1" there would read back as the option. A
    // name may hold "=", since it follows its own "Name=".
    QTest::newRow("= in the character")
        << u"777"_s << u"h:1"_s << u""_s << u"Open=1"_s << u"The character cannot contain \"=\"."_s;
    QTest::newRow("a line break in the name")
        << u"777"_s << u"h:1"_s << u"A\nB"_s << u""_s << u"The name cannot contain a line break."_s;
}

void TestPhonebookEditor::refusals() {
    QFETCH(QString, number);
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(QString, character);
    QFETCH(QString, problem);
    PhonebookEditor editor(*store_);
    World refused = world(number, address, name);
    refused.entry.character = character;
    QCOMPARE(editor.add(refused), problem);
    // Edited into another entry, it is refused alike.
    QCOMPARE(editor.edit(u"5550000"_s, refused), problem);
    // After two refused calls the file is the same byte for byte, so the checks come before
    // anything is written.
    QCOMPARE(ini(), HandEdited);
}

QTEST_GUILESS_MAIN(TestPhonebookEditor)
#include "tst_phonebook_editor.moc"
