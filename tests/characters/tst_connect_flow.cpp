/*
 * Drives the logic behind the connect dialog without any window: the list of logins is loaded from
 * a settings file, its passwords are opened with a key, edited, sealed and saved, and a connect
 * line is sent. Each test builds a fixture with a temporary directory, a settings store and a
 * sender that only records. The list is loaded and the key found before the passwords are opened,
 * and a save reports through a callback, which the tests wait for. The last test puts two flows on
 * one store to see a save by one reach the other.
 */
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "characters/connect_flow.h"
#include "serial/line_sender.h"
#include "settings/settings_store.h"
#include "test_files.h"

using namespace tavolin;
using namespace Qt::StringLiterals;
using tavolin::testing::readFile;
using tavolin::testing::writeFile;

namespace {

// Takes the lines the flow sends, as a line to the server would.
struct Sender : LineSender {
    // The carriage return is added here so that the recorded text looks like the line that would
    // go out.
    bool send(const QString& text, const SendOptions&) override {
        sent << text + u'\r';
        return true;
    }
    // The flow asks this before it sends; a test clears callUp to play a line with no call on it.
    bool ReachesServer() const override { return callUp; }

    QStringList sent;
    bool callUp = true;
};

// A settings file whose "[Characters]" entries are `characters`.
QByteArray charactersFile(const QByteArray& characters) {
    // Each entry brings its own line end; the one added here makes the blank line that closes the
    // section.
    return "[Characters]\r\n" + characters + "\r\n";
}

// A settings file holding `content`, and the key kept in `keyFile`, by default beside it.
struct Flow {
    // A second fixture can be given the key file of a first one, to open what that one sealed. The
    // first must then outlive it, since its temporary directory goes with it.
    explicit Flow(const QByteArray& content = charactersFile({}), const QString& key = {})
        : keyFile(key.isEmpty() ? directory.filePath(u"password.key"_s) : key) {
        written = writeFile(path(), content);
    }
    QString path() const { return QDir(directory.path()).filePath(u"TAVOLIN.INI"_s); }
    // Reads the list and opens its passwords, as the dialog does when it opens.
    QString open() {
        // The key has to be found before findKey returns, as nothing waits for it here. A failed
        // load also ends as "not opened", without its own text.
        const QString problem = flow.load();
        bool found = false;
        flow.findKey([&found] { found = true; });
        return found && problem.isEmpty() ? flow.openPasswords() : u"not opened"_s;
    }
    // Saves the list and waits for the answer.
    QString save() {
        // An empty string is the answer of a save that went well, so only the optional can tell
        // that from no answer yet.
        std::optional<QString> answer;
        flow.save([&answer](const QString& problem) { answer = problem; });
        return QTest::qWaitFor([&answer] { return answer.has_value(); }) ? *answer : u"no answer"_s;
    }

    // The order of these members matters: the directory must exist before the key path and the
    // store are made from it, and the flow takes the store, the sender and the key path.
    QTemporaryDir directory;
    QString keyFile;
    SettingsStore store{directory.path()};
    Sender sender;
    ConnectFlow flow{store, sender, {QString(), keyFile}};
    bool written = false;
};

}  // namespace

class TestConnectFlow : public QObject {
    Q_OBJECT
private slots:
    void addedLoginIsSavedSealedAndReadBack();
    void connectLineGoesOnlyToAServer();
    void deleteChoosesTheLastEntry();
    void typingCountsOnceUntilTheLoginIsAdded();
    void loginNeedsNameAndPassword();
    void addQuestionMasksEachCharacterOnce();
    void unreadableFileIsTold();
    void anotherWindowsSaveIsFollowedAndKept();
};

void TestConnectFlow::addedLoginIsSavedSealedAndReadBack() {
    Flow s(charactersFile("Bob,hunter2\r\n"));
    QVERIFY(s.written);
    QCOMPARE(s.open(), QString());
    QCOMPARE(s.flow.list().names(), QStringList{u"Bob"_s});
    s.flow.add(u"Alice"_s, u"Sw0rdfish"_s);
    // The login just added becomes the selected one, at index 1 after Bob.
    QCOMPARE(s.flow.selected(), 1);
    QVERIFY(s.flow.saveNeedsKey());
    QCOMPARE(s.save(), QString());
    QVERIFY(!s.flow.saving());
    // Both passwords are sealed now, the one stored in the clear too.
    const QByteArray content = readFile(s.path());
    QVERIFY2(!content.contains("Sw0rdfish") && !content.contains("hunter2"), content.constData());
    // The name stays readable in the file; only the password after the comma is sealed.
    QVERIFY(content.contains("\r\nAlice,"));

    // No test code writes the key file, so this reading also shows that the save left a key there
    // that opens both passwords.
    Flow again(content, s.keyFile);
    QCOMPARE(again.open(), QString());
    QCOMPARE(again.flow.list().at(1).password, u"Sw0rdfish"_s);
    QCOMPARE(again.flow.list().at(0).password, u"hunter2"_s);
}

void TestConnectFlow::connectLineGoesOnlyToAServer() {
    Flow s;
    // Sending needs neither the list nor the key: nothing has been loaded here.
    QCOMPARE(s.flow.sendConnect(u"Alice"_s, u"Sw0rdfish"_s), QString());
    QCOMPARE(s.sender.sent, QStringList{u"connect Alice Sw0rdfish\r"_s});
    // Cleared so that the last check can tell that the refused line was not sent at all.
    s.sender.sent.clear();
    s.sender.callUp = false;
    QCOMPARE(s.flow.sendConnect(u"Alice"_s, u"Sw0rdfish"_s),
             u"No call to the server is up: the connect line was not sent.\n"
             "Open the port and dial the server (or return to it with ATO), then connect "
             "again."_s);
    QCOMPARE(s.sender.sent, QStringList());
}

void TestConnectFlow::deleteChoosesTheLastEntry() {
    Flow s(charactersFile("A,1\r\nB,2\r\nC,3\r\n"));
    QCOMPARE(s.open(), QString());
    // An index of -1 selects nothing, and removing then reports false and leaves the list alone.
    s.flow.select(-1);
    QVERIFY(!s.flow.removeSelected());
    s.flow.select(0);
    QVERIFY(s.flow.removeSelected());
    QCOMPARE(s.flow.list().names(), (QStringList{u"B"_s, u"C"_s}));
    // With A gone from index 0, two entries are left and the selection goes to the last, C at
    // index 1, not to B, which moved into the freed place.
    QCOMPARE(s.flow.selected(), 1);
    QCOMPARE(s.save(), QString());
    QVERIFY(readFile(s.path()).startsWith("[Characters]\r\nB,"));
}

void TestConnectFlow::typingCountsOnceUntilTheLoginIsAdded() {
    Flow s;
    QCOMPARE(s.open(), QString());
    QVERIFY(!s.flow.entryChanged());
    // The first keystroke returns true and later ones false, until an add starts the count afresh.
    QVERIFY(s.flow.typed());
    QVERIFY(!s.flow.typed());
    QVERIFY(s.flow.entryChanged());
    s.flow.add(u"Alice"_s, u"pw"_s);
    QVERIFY(!s.flow.entryChanged());
    QVERIFY(s.flow.typed());
    // Read afresh, nothing is typed yet.
    QCOMPARE(s.flow.load(), QString());
    QVERIFY(!s.flow.entryChanged());
}

void TestConnectFlow::loginNeedsNameAndPassword() {
    QCOMPARE(ConnectFlow::loginProblem(u"Alice"_s, u"pw"_s), QString());
    QCOMPARE(ConnectFlow::loginProblem(QString(), u"pw"_s), u"Illegal Name and/or Password"_s);
    QCOMPARE(ConnectFlow::loginProblem(u"Alice"_s, QString()), u"Illegal Name and/or Password"_s);
}

void TestConnectFlow::addQuestionMasksEachCharacterOnce() {
    // A character outside the first plane is one pair of surrogates: one mark.
    QCOMPARE(ConnectFlow::addQuestion(u"Alice"_s, u"a\U0001F600b"_s, u'*'),
             u"Alice/***\nAdd this name/pw?"_s);
}

void TestConnectFlow::unreadableFileIsTold() {
    Flow s;
    // The fixture has already written the file, so it is taken away before the first load. The
    // message then names the file without its directory.
    QVERIFY(QFile::remove(s.path()));
    QCOMPARE(s.flow.load(), u"Could not read file:\nTAVOLIN.INI"_s);
    QCOMPARE(s.flow.list().size(), 0);
}

void TestConnectFlow::anotherWindowsSaveIsFollowedAndKept() {
    // Two windows' connect dialogs open on one store.
    Flow s(charactersFile("Bob,hunter2\r\nEve,evil\r\n"));
    QVERIFY(s.written);
    QCOMPARE(s.open(), QString());
    Sender otherSender;
    ConnectFlow other(s.store, otherSender, {QString(), s.keyFile});
    QCOMPARE(other.load(), QString());
    // This flow is not part of the fixture, so its key is waited for here instead of through the
    // fixture's open().
    bool found = false;
    other.findKey([&found] { found = true; });
    QVERIFY(QTest::qWaitFor([&found] { return found; }));
    QCOMPARE(other.openPasswords(), QString());
    other.select(1);
    QSignalSpy followed(&other, &ConnectFlow::listReloaded);
    QSignalSpy ownReloads(&s.flow, &ConnectFlow::listReloaded);

    s.flow.add(u"Alice"_s, u"Sw0rdfish"_s);
    QCOMPARE(s.save(), QString());
    QVERIFY(QTest::qWaitFor([&followed] { return followed.size() == 1; }));
    // The flow that saved gets no reload signal for its own save; only the other one does.
    QCOMPARE(ownReloads.size(), 0);
    QCOMPARE(other.list().names(), (QStringList{u"Bob"_s, u"Eve"_s, u"Alice"_s}));
    // The followed password is already open, with no second call to openPasswords.
    QCOMPARE(other.list().at(2).password, u"Sw0rdfish"_s);
    // The selection stays on Eve, who keeps index 1 because Alice was appended after her.
    QCOMPARE(other.selected(), 1);

    // The other window's change keeps the one just followed.
    QVERIFY(other.removeSelected());
    std::optional<QString> answer;
    other.save([&answer](const QString& problem) { answer = problem; });
    QVERIFY(QTest::qWaitFor([&answer] { return answer.has_value(); }));
    QCOMPARE(*answer, QString());
    // The first flow is checked without a further wait, so it must have followed by the time the
    // other's save is answered. Eve is gone from its list and Alice has moved from index 2 to 1,
    // where the selection now is.
    QCOMPARE(s.flow.list().names(), (QStringList{u"Bob"_s, u"Alice"_s}));
    QCOMPARE(s.flow.list().at(1).password, u"Sw0rdfish"_s);
    QCOMPARE(s.flow.selected(), 1);
    // Read back from the file by a fresh flow, so the result does not rest on what the two lists
    // hold in memory.
    Flow again(readFile(s.path()), s.keyFile);
    QCOMPARE(again.open(), QString());
    QCOMPARE(again.flow.list().names(), (QStringList{u"Bob"_s, u"Alice"_s}));
}

QTEST_GUILESS_MAIN(TestConnectFlow)
#include "tst_connect_flow.moc"
