/*
 * Drives the Form5 character dialog from outside, through boxes, buttons, message boxes, the bytes
 * sent on the line and the settings file on disk. A test typically writes a settings file into a
 * fresh CharacterSession, opens the dialog, plays short text steps through act, which collects the
 * messages it meets, and compares the outcome. The file must be written before openDialog, because
 * the dialog reads it on opening. Stored passwords are checked in two ways: shownFile gives them
 * opened in braces, with {?} for one that does not open, while readFile gives the raw bytes. The
 * tests share a bus and a configuration directory, which initTestCase puts into the environment
 * first.
 */
#include <sys/stat.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include "character_session.h"
#include "characters/password_keys.h"
#include "silent_bus.h"
#include "text_fit.h"
#include "window_helpers.h"
#include "working_settings.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

// Qt Test finds the private slots by name. A slot ending in _data fills the table for the slot of
// the same name without that ending, which then runs once per row.
class TestForm5 : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so the rule on
    // warnings is set anew for each of them.
    void init() { failOnUnexpectedWarnings(); }
    void initTestCase();
    void dialog_data();
    void dialog();
    void layoutAndTabOrder();
    void passwordsNeverShowInTheClear();
    void keyFileIsMadeOnFirstSave();
    void wrongKeyKeepsStoredForms();
    void damagedKeySavesNothing_data();
    void damagedKeySavesNothing();
    void unopenableFieldsKeepTheirForm_data();
    void unopenableFieldsKeepTheirForm();
    void swappedBoxesOpenForNeither();
    void earlierBoxesAreResealedUnderTheirName();
    void tenThousandCharacters();
    void namesNeverRewriteOtherSettings();
    void binaryJunkInTheSection();
    void silentSecretStoreLeavesTheWindowFree();
    void longestKeyNoteIsShownWhole();
    void characterAddedInOneWindowIsListedInAnother();

private:
    // Both members live as long as the test object, so the address and the path placed in the
    // environment stay valid through all the tests.
    SilentBus bus_;
    QTemporaryDir config_;
};

void TestForm5::initTestCase() {
    // A failure here makes Qt Test skip the tests themselves, so none of them runs without the bus
    // it was meant to have.
    QVERIFY(!bus_.address().isEmpty());
    // Only the silent secret store test asks one, and it must hang rather than reach the desktop.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address());
    // Lookups that follow XDG_CONFIG_HOME land in the temporary directory instead of the
    // configuration of the user running the tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
}

// Each row is one scenario for dialog(). Steps are either a bare verb such as "ok" or a verb with
// an argument such as "name:Zed", and "messages" lists the texts expected in the order they were
// answered. Null and empty differ in the two file columns, so a row that expects no change must
// pass QString() and not an empty text.
void TestForm5::dialog_data() {
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QByteArray>("file");  // null: no settings file
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("name");      // the name box afterwards
    QTest::addColumn<QString>("password");  // the password box afterwards
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("stillOpen");
    QTest::addColumn<QString>("fileAfter");  // null: unchanged

    // The entries are clear text on purpose. A row that saves must find them sealed afterwards,
    // and a row that saves nothing must find these same bytes.
    const QByteArray two = settings("[Characters]\r\nBob,pw1\r\nAl,pw2\r\n\r\n");
    const QByteArray bob = settings("[Characters]\r\nBob,pw1\r\n\r\n");
    const QByteArray empty = settings("[Characters]\r\n\r\n");
    // A null string compares equal to the empty text of a box, so this serves as the expectation
    // for an empty name or password.
    const QString none;
    const QStringList noSteps;
    const QStringList noNames;
    const QStringList noMessages;
    // Builds an expected file as shownFile presents it: "Zed,{zpw}" stands for an entry whose
    // sealed password opens to zpw.
    auto file = [](const char* characters) { return QString::fromUtf8(settings(characters)); };

    // With nothing to list both boxes are empty, so OK answers with the Illegal message, sends
    // nothing and leaves the dialog open.
    QTest::newRow("no section: OK with empty boxes")
        << true << settings("") << QStringList{u"ok"_s, u"dismiss"_s} << noNames << none << none
        << QStringList{Illegal} << QByteArray() << true << QString();
    QTest::newRow("empty section: nothing listed, nothing chosen")
        << true << empty << QStringList{u"ok"_s, u"dismiss"_s} << noNames << none << none
        << QStringList{Illegal} << QByteArray() << true << QString();
    QTest::newRow("two entries: the first is chosen")
        << true << two << noSteps << QStringList{u"Bob"_s, u"Al"_s} << u"Bob"_s << u"pw1"_s
        << noMessages << QByteArray() << true << QString();
    // Built by hand instead of with settings(), which would put the user keys after the section.
    // Here the file ends right after "pw2" without even a line end, and the last entry must still
    // be read whole.
    QTest::newRow("last section without its empty line")
        << true << Directories + UserKeys + "[Characters]\r\nBob,pw1\r\nAl,pw2"
        << QStringList{u"pick:1"_s} << QStringList{u"Bob"_s, u"Al"_s} << u"Al"_s << u"pw2"_s
        << noMessages << QByteArray() << true << QString();
    // A pair picked as it is stored raises no question. Connecting is no save either, so the clear
    // passwords in the file stay unsealed.
    QTest::newRow("OK logs the chosen character in, saves nothing")
        << true << two << QStringList{u"pick:1"_s, u"ok"_s} << QStringList{u"Bob"_s, u"Al"_s}
        << u"Al"_s << u"pw2"_s << noMessages << QByteArray("connect Al pw2\r") << false
        << QString();
    // Picking Al after typing fills in his stored pair but does not undo the mark that something
    // was typed, so OK still asks. The number given to addQuestion is the length of the password:
    // 3 for "pw2".
    QTest::newRow("typed, then picked: OK still asks")
        << true << two << QStringList{u"name:Zed"_s, u"pick:1"_s, u"ok"_s, u"no"_s}
        << QStringList{u"Bob"_s, u"Al"_s} << u"Al"_s << u"pw2"_s
        << QStringList{addQuestion(u"Al"_s, 3)} << QByteArray() << true << QString();
    QTest::newRow("new pair, OK, Yes: sent, added, saved, closed")
        << true << empty << QStringList{u"name:Zed"_s, u"password:zpw"_s, u"ok"_s, u"yes"_s}
        << QStringList{u"Zed"_s} << u"Zed"_s << u"zpw"_s << QStringList{addQuestion(u"Zed"_s, 3)}
        << QByteArray("connect Zed zpw\r") << false << file("[Characters]\r\nZed,{zpw}\r\n\r\n");
    QTest::newRow("new pair, OK, No: nothing sent or saved")
        << true << empty << QStringList{u"name:Zed"_s, u"password:zpw"_s, u"ok"_s, u"no"_s}
        << noNames << u"Zed"_s << u"zpw"_s << QStringList{addQuestion(u"Zed"_s, 3)} << QByteArray()
        << true << QString();
    // Add stores the pair and settles the typed state. The OK that follows therefore connects
    // without a question and leaves a single Zed in the file.
    QTest::newRow("Add, then OK: no question, no second save")
        << true << empty << QStringList{u"name:Zed"_s, u"password:zpw"_s, u"add"_s, u"ok"_s}
        << QStringList{u"Zed"_s} << u"Zed"_s << u"zpw"_s << noMessages
        << QByteArray("connect Zed zpw\r") << false << file("[Characters]\r\nZed,{zpw}\r\n\r\n");
    // A listed name with another password is appended, not replaced, so Bob appears twice. The
    // same save also seals the clear pw1 that nobody touched.
    QTest::newRow("listed name, new password, Yes: a second entry; clear one protected")
        << true << bob << QStringList{u"password:new"_s, u"ok"_s, u"yes"_s}
        << QStringList{u"Bob"_s, u"Bob"_s} << u"Bob"_s << u"new"_s
        << QStringList{addQuestion(u"Bob"_s, 3)} << QByteArray("connect Bob new\r") << false
        << file("[Characters]\r\nBob,{pw1}\r\nBob,{new}\r\n\r\n");
    // The section header stays behind with no entries, so the file afterwards has the same form as
    // the one called empty above.
    QTest::newRow("Delete of the only entry saves the section empty")
        << true << bob << QStringList{u"delete"_s} << noNames << none << none << noMessages
        << QByteArray() << true << file("[Characters]\r\n\r\n");
    // Removing index 1 of two leaves nothing at that index, so the choice falls back to index 0,
    // and Bob and pw1 return to the boxes.
    QTest::newRow("Delete of the second entry chooses the last one left")
        << true << two << QStringList{u"pick:1"_s, u"delete"_s} << QStringList{u"Bob"_s} << u"Bob"_s
        << u"pw1"_s << noMessages << QByteArray() << true
        << file("[Characters]\r\nBob,{pw1}\r\n\r\n");
    // Typing in the name box drops the choice of an entry but leaves pw1 in the password box.
    // Delete then has no entry to act on and the file is not written.
    QTest::newRow("Delete while no entry is chosen does nothing")
        << true << bob << QStringList{u"name:Xy"_s, u"delete"_s} << QStringList{u"Bob"_s} << u"Xy"_s
        << u"pw1"_s << noMessages << QByteArray() << true << QString();
    // The null array makes dialog() remove the file. The first dismiss answers the message from
    // opening, the second the one from Add. Zed stays in the list although he could not be stored,
    // and no file may be created by the attempt.
    QTest::newRow("no settings file: told, and a later Add says it cannot save")
        << true << QByteArray()
        << QStringList{u"dismiss"_s, u"name:Zed"_s, u"password:z"_s, u"add"_s, u"dismiss"_s}
        << QStringList{u"Zed"_s} << u"Zed"_s << u"z"_s
        << QStringList{u"Could not read file:\nTAVOLIN.INI"_s, u"Error Opening Input File"_s}
        << QByteArray() << true << QString();
    QTest::newRow("Add appends a missing section")
        << true << Directories << QStringList{u"name:Zed"_s, u"password:z"_s, u"add"_s}
        << QStringList{u"Zed"_s} << u"Zed"_s << u"z"_s << noMessages << QByteArray() << true
        << QString::fromUtf8(Directories + "[Characters]\r\nZed,{z}\r\n\r\n");
    // The comma separates name from password in an entry line, so a typed name may not hold one.
    QTest::newRow("Add refuses a comma in the name")
        << true << empty << QStringList{u"name:Bob,Jr"_s, u"password:p"_s, u"add"_s, u"dismiss"_s}
        << noNames << u"Bob,Jr"_s << u"p"_s
        << QStringList{u"A character name cannot contain a comma (,)."_s} << QByteArray() << true
        << QString();
    // A leading quote marks a quoted name in the file, as in the entry for Sir Bob further down,
    // so a name that begins with one would be read back differently.
    QTest::newRow("Add refuses a leading double quote")
        << true << empty << QStringList{u"name:\"Bob"_s, u"password:p"_s, u"add"_s, u"dismiss"_s}
        << noNames << u"\"Bob"_s << u"p"_s
        << QStringList{u"A character name cannot begin with a double quote (\")."_s} << QByteArray()
        << true << QString();
    QTest::newRow("Add refuses a name in square brackets")
        << true << empty
        << QStringList{u"name:[Directories]"_s, u"password:p"_s, u"add"_s, u"dismiss"_s} << noNames
        << u"[Directories]"_s << u"p"_s
        << QStringList{u"A character name cannot be in square brackets ([ ])."_s} << QByteArray()
        << true << QString();
    // A leading blank has to be written inside quotes to survive, and a quote within the name
    // would clash with those quotes. Either one alone is no ground for this refusal.
    QTest::newRow("Add refuses a leading blank together with a double quote")
        << true << empty << QStringList{u"name: Bo\"b"_s, u"password:p"_s, u"add"_s, u"dismiss"_s}
        << noNames << u" Bo\"b"_s << u"p"_s
        << QStringList{u"A character name cannot both begin with a blank and hold a double quote "
                       u"(\")."_s}
        << QByteArray() << true << QString();
    // The quotes exist in the file only: it holds "\" Bob\"," while the list and the name box show
    // the name with its blank and without quotes.
    QTest::newRow("a leading blank alone is kept")
        << true << empty << QStringList{u"name: Bob"_s, u"password:p"_s, u"add"_s}
        << QStringList{u" Bob"_s} << u" Bob"_s << u"p"_s << noMessages << QByteArray() << true
        << file("[Characters]\r\n\" Bob\",{p}\r\n\r\n");
    QTest::newRow("Add refuses an empty password as OK does")
        << true << empty << QStringList{u"name:Zed"_s, u"add"_s, u"dismiss"_s} << noNames
        << u"Zed"_s << none << QStringList{Illegal} << QByteArray() << true << QString();
    // Two questions come in turn: the usual one about adding, then, since the name cannot be
    // stored, one about connecting without storing. Two Yes answers send the pair and leave list
    // and file untouched.
    QTest::newRow("a name that cannot be stored still connects, unstored")
        << true << empty
        << QStringList{u"name:Bob,Jr"_s, u"password:p"_s, u"ok"_s, u"yes"_s, u"yes"_s} << noNames
        << u"Bob,Jr"_s << u"p"_s
        << QStringList{addQuestion(u"Bob,Jr"_s, 1),
                       u"A character name cannot contain a comma (,).\nConnect without storing "
                       u"it?"_s}
        << QByteArray("connect Bob,Jr p\r") << false << QString();
    // No to the second question takes back the whole OK: nothing is sent, and the typed pair
    // remains for correction.
    QTest::newRow("... or the dialog stays as it was")
        << true << empty
        << QStringList{u"name:Bob,Jr"_s, u"password:p"_s, u"ok"_s, u"yes"_s, u"no"_s} << noNames
        << u"Bob,Jr"_s << u"p"_s
        << QStringList{addQuestion(u"Bob,Jr"_s, 1),
                       u"A character name cannot contain a comma (,).\nConnect without storing "
                       u"it?"_s}
        << QByteArray() << true << QString();
    // The limits on commas and quotes apply to names. The password comes back with its own quotes,
    // which are part of it and not quoting.
    QTest::newRow("a password may hold commas and quotes")
        << true << empty << QStringList{u"name:Zed"_s, u"password:\"a,b\""_s, u"add"_s}
        << QStringList{u"Zed"_s} << u"Zed"_s << u"\"a,b\""_s << noMessages << QByteArray() << true
        << file("[Characters]\r\nZed,{\"a,b\"}\r\n\r\n");
    // The reader takes the quotes off for the list, and the save must put them back. Without them
    // the line would split after "Sir Bob".
    QTest::newRow("a hand-quoted name with a comma survives a save")
        << true << settings("[Characters]\r\n\"Sir Bob, the Brave\",pw1\r\n\r\n")
        << QStringList{u"name:Zed"_s, u"password:z"_s, u"add"_s}
        << QStringList{u"Sir Bob, the Brave"_s, u"Zed"_s} << u"Zed"_s << u"z"_s << noMessages
        << QByteArray() << true
        << file("[Characters]\r\n\"Sir Bob, the Brave\",{pw1}\r\nZed,{z}\r\n\r\n");
    // The line starts with [ and ends with ], as a section header does, yet it must be read as the
    // entry [Lord] with the password "Sw0rdfish]". Once sealed, the closing bracket is inside the
    // box.
    QTest::newRow("a hand-written clear password that looks like a header is sealed in place")
        << true << settings("[Characters]\r\n[Lord],Sw0rdfish]\r\n\r\n")
        << QStringList{u"name:Zed"_s, u"password:z"_s, u"add"_s}
        << QStringList{u"[Lord]"_s, u"Zed"_s} << u"Zed"_s << u"z"_s << noMessages << QByteArray()
        << true << file("[Characters]\r\n[Lord],{Sw0rdfish]}\r\nZed,{z}\r\n\r\n");
    // Add writes the file at once, so Cancel has nothing to hold back and does not undo it.
    QTest::newRow("Cancel sends nothing; what Add saved stays")
        << true << empty << QStringList{u"name:Zed"_s, u"password:z"_s, u"add"_s, u"cancel"_s}
        << QStringList{u"Zed"_s} << u"Zed"_s << u"z"_s << noMessages << QByteArray() << false
        << file("[Characters]\r\nZed,{z}\r\n\r\n");
    QTest::newRow("Escape closes like Cancel")
        << true << two << QStringList{u"key:Escape"_s} << QStringList{u"Bob"_s, u"Al"_s} << u"Bob"_s
        << u"pw1"_s << noMessages << QByteArray() << false << QString();
    // Tab and Backtab bring the focus back to the name box, where Return arrives. Had either key
    // counted as typing, a question would appear among the messages.
    QTest::newRow("Tab is no typing; Enter in the name box presses OK")
        << true << two << QStringList{u"key:Tab"_s, u"key:Backtab"_s, u"key:Return"_s}
        << QStringList{u"Bob"_s, u"Al"_s} << u"Bob"_s << u"pw1"_s << noMessages
        << QByteArray("connect Bob pw1\r") << false << QString();
    // Tab leads to the password box, and Backspace at its end turns pw1 into pw, so the question
    // gives a length of 2.
    QTest::newRow("Backspace is typing: OK asks")
        << true << two
        << QStringList{u"key:Tab"_s, u"key:End"_s, u"key:Backspace"_s, u"ok"_s, u"no"_s}
        << QStringList{u"Bob"_s, u"Al"_s} << u"Bob"_s << u"pw"_s
        << QStringList{addQuestion(u"Bob"_s, 2)} << QByteArray() << true << QString();
    // Typing a name that matches a list entry must not choose that entry, because that would
    // replace the typed "new" with the stored pw2. The result is a second Al, and the two older
    // entries are sealed in the same save.
    QTest::newRow("Enter after typing a listed name keeps the typed password")
        << true << two << QStringList{u"password:new"_s, u"name:Al"_s, u"key:Return"_s, u"yes"_s}
        << QStringList{u"Bob"_s, u"Al"_s, u"Al"_s} << u"Al"_s << u"new"_s
        << QStringList{addQuestion(u"Al"_s, 3)} << QByteArray("connect Al new\r") << false
        << QString::fromUtf8(settings("[Characters]\r\nBob,{pw1}\r\nAl,{pw2}\r\nAl,{new}\r\n\r\n"));
    // With the port closed the dialog still closes after OK. The message is the sign that the
    // login did not go out.
    QTest::newRow("port closed: OK tells why nothing was sent")
        << false << two << QStringList{u"ok"_s, u"dismiss"_s} << QStringList{u"Bob"_s, u"Al"_s}
        << u"Bob"_s << u"pw1"_s << QStringList{NotSent} << QByteArray() << false << QString();
}

// Plays one row of dialog_data and checks the result in a fixed order: messages, then the dialog,
// then the line, then the file. An unexpected message thus shows up first, before the differences
// that follow from it.
void TestForm5::dialog() {
    QFETCH(bool, portOpen);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, names);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, sent);
    QFETCH(bool, stillOpen);
    QFETCH(QString, fileAfter);

    CharacterSession s(portOpen);
    // Tests for null and not for empty, since null is the table's sign for no file. The removal
    // must succeed, so the session has to come with a settings file already in place.
    if (file.isNull()) {
        QVERIFY(QFile::remove(s.settingsPath()));
    } else {
        QVERIFY(writeFile(s.settingsPath(), file));
    }
    // Closing deletes the dialog while the steps may still be running. The QPointer turns null
    // then, where a plain pointer would dangle in the checks below.
    QPointer<Form5> form = s.openDialog();
    QCOMPARE(form->windowTitle(), u"Connect to a Character..."_s);
    // Add starts disabled, whatever the file holds, and becomes usable through typing.
    QVERIFY(!form->Command3->isEnabled());

    QStringList seen;
    for (const QString& step : steps) {
        act(s, step, seen);
    }
    QCOMPARE(seen, messages);
    if (stillOpen) {
        QVERIFY(form && form->isVisible());
        QStringList listed;
        for (int i = 0; i < form->Combo1->count(); ++i) {
            listed << form->Combo1->itemText(i);
        }
        QCOMPARE(listed, names);
        QCOMPARE(form->Combo1->currentText(), name);
        QCOMPARE(form->Combo2->text(), password);
        // A message box still on screen here would be one that the row did not foresee.
        QVERIFY(!visibleBox());
    } else {
        // Deletion may need a turn of the event loop, so this waits for it. A closed dialog has no
        // boxes to read, hence the columns for names, name and password take effect just in rows
        // that stay open.
        QTRY_VERIFY(!form);
    }
    // Silence can be shown only by waiting, so rows that expect nothing ask for one byte and give
    // up early, at 150 against 2000. The others wait for as many bytes as they expect.
    const QByteArray written =
        sent.isEmpty() ? s.line.readAtLeast(1, 150) : s.line.readAtLeast(sent.size(), 2000);
    QCOMPARE(written, sent);
    QCOMPARE(s.window->session().PendingReplies(), 0);
    // Three cases: no file before and none expected after, a file that must keep its exact bytes,
    // and a saved file. The last is compared with its passwords opened, so the rows need not spell
    // out sealed text.
    if (fileAfter.isNull() && file.isNull()) {
        QVERIFY(!QFile::exists(s.settingsPath()));
    } else if (fileAfter.isNull()) {
        QCOMPARE(readFile(s.settingsPath()), file);
    } else {
        QCOMPARE(s.shownFile(), fileAfter);
    }
    // A relative name, so it is looked up in the current directory. Neither a save nor a refused
    // one may leave this file behind.
    QVERIFY(!QFile::exists(u"TAVOLIN.TMP"_s));
}

// Fixes the positions of the two boxes, the default button and the path of the focus through the
// dialog.
void TestForm5::layoutAndTabOrder() {
    CharacterSession s;
    QVERIFY(writeFile(s.settingsPath(), settings("[Characters]\r\nBob,pw1\r\n\r\n")));
    Form5* form = s.openDialog();
    QVERIFY(form->isModal());
    QCOMPARE(form->Combo1->geometry(), QRect(16, 24, 145, 20));
    QCOMPARE(form->Combo2->geometry(), QRect(168, 24, 129, 20));
    QCOMPARE(form->Combo2->echoMode(), QLineEdit::Password);
    QVERIFY(form->Command1->isDefault());
    QVERIFY(form->Label3->isVisible());
    activate(form);
    // The order Tab must follow. Command4 comes after these five and is checked once the loop is
    // done.
    QWidget* expected[] = {form->Combo1, form->Combo2, form->Command1, form->Command2,
                           form->Command3};
    // The window system grants focus some time after activation, so the first check waits. The
    // later ones follow a key press and are immediate.
    QTRY_COMPARE(QApplication::focusWidget(), expected[0]);
    // Typing enables Add, so Tab reaches it.
    QTest::keyClicks(QApplication::focusWidget(), u"x"_s);
    QVERIFY(form->Command3->isEnabled());
    // Each pass checks the widget that has the focus and then leaves it. The fifth Tab is pressed
    // on Command3, which puts the focus on Command4.
    for (QWidget* next : expected) {
        QCOMPARE(QApplication::focusWidget(), next);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), form->Command4);
}

// Follows two passwords, one typed and one already in the file, and looks for them in the log, the
// settings file and the output shown.
void TestForm5::passwordsNeverShowInTheClear() {
    QStringList logged;
    // A message handler is a plain function pointer, so the lambda cannot capture the list. It
    // reaches it through this static pointer instead.
    static QStringList* sink = nullptr;
    sink = &logged;
    // From here on messages go into the list instead of to the handler that was installed before.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { sink->append(text); });
    {
        // The inner block ends the session while the handler is still in place, so that what is
        // logged during its destruction is collected too.
        CharacterSession s;
        QVERIFY(writeFile(s.settingsPath(), settings("[Characters]\r\nBob,hunter2\r\n\r\n")));
        s.openDialog();
        QStringList seen;
        act(s, u"name:Zed"_s, seen);
        // The comma and the quote take the password through characters that matter in an entry
        // line. Its length is 9, the number in the question below.
        act(s, u"password:s3cr3t,\"x"_s, seen);
        act(s, u"ok"_s, seen);
        act(s, u"yes"_s, seen);
        QCOMPARE(seen, QStringList{addQuestion(u"Zed"_s, 9)});
        QCOMPARE(s.line.readAtLeast(23), QByteArray("connect Zed s3cr3t,\"x\r"));
        QTRY_VERIFY(!s.form5());

        // Neither the typed nor the hand-written password is left in the clear.
        const QByteArray raw = readFile(s.settingsPath());
        // Bob was neither picked nor edited. His password is gone from the raw bytes because
        // saving Zed seals the clear entries along with the new one.
        QVERIFY(!raw.contains("hunter2"));
        QVERIFY(!raw.contains("s3cr3t"));
        QCOMPARE(s.shownFile(),
                 QString::fromUtf8(settings("[Characters]\r\nBob,{hunter2}\r\nZed,{s3cr3t,\"x}\r\n"
                                            "\r\n")));
        s.window->refreshOutput();
        QVERIFY(!s.shownText().contains(u"s3cr3t"_s));  // the connect line is not echoed

        // Opened again, the protected passwords come back.
        Form5* form = s.openDialog();
        // Index 1 is Zed, added after Bob. His password now comes from the file, opened with the
        // key that the first save made.
        pick(form->Combo1, 1);
        QCOMPARE(form->Combo2->text(), u"s3cr3t,\"x"_s);
    }
    // The old handler must be back before this function returns, because sink points at a local
    // list. It also lets the checks below report in the normal way.
    qInstallMessageHandler(previous);
    for (const QString& text : logged) {
        QVERIFY2(!text.contains(u"s3cr3t"_s) && !text.contains(u"hunter2"_s), qPrintable(text));
    }
}

// Opening the dialog must not create a key. The first Add does, with tight permissions on both the
// file and its directory, and the note changes from announcing the key to naming it.
void TestForm5::keyFileIsMadeOnFirstSave() {
    CharacterSession s;
    QVERIFY(writeFile(s.settingsPath(), settings("[Characters]\r\n\r\n")));
    Form5* form = s.openDialog();
    QVERIFY(!QFile::exists(s.keyFile()));
    QCOMPARE(keyNote(form),
             u"The first password saved makes the key that protects it, in the file "_s +
                 s.keyFile() + u'.');
    QStringList seen;
    for (const QString& step : {u"name:Zed"_s, u"password:z"_s, u"add"_s}) {
        act(s, step, seen);
    }
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(s.keyFile()).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permission bits with setuid, setgid and
    // sticky, so none of those may be set either.
    QCOMPARE(info.st_mode & 07777, 0600u);
    QCOMPARE(info.st_size, off_t(PasswordProtector::KeyBytes));
    // The same structure is filled again, now for the directory that holds the key. It must be
    // open to its owner alone, including the right to enter it.
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(s.keyFile()).path()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, 0700u);
    QCOMPARE(keyNote(form),
             u"Passwords are protected with the key in the file "_s + s.keyFile() + u'.');
    QVERIFY(seen.isEmpty());
}

// Bob's password is sealed with a key of 'o' bytes while the key file holds 'k' bytes. A save must
// neither drop nor reseal what it could not open.
void TestForm5::wrongKeyKeepsStoredForms() {
    PasswordProtector other;
    other.setKeys(QByteArray(PasswordProtector::KeyBytes, 'o'));
    // The name is part of the sealing, so the box is made for Bob. The key is then the one thing
    // that does not fit.
    const QByteArray sealed = other.protect(u"old"_s, u"Bob"_s).toLatin1();
    CharacterSession s;
    QVERIFY(writeKey(s.keyFile(), QByteArray(PasswordProtector::KeyBytes, 'k')));
    QVERIFY(writeFile(s.settingsPath(),
                      settings("[Characters]\r\nBob," + sealed + "\r\nAl,pw2\r\n\r\n")));
    Form5* form = s.openDialog();
    QCOMPARE(answer(QMessageBox::Ok),
             u"One stored password could not be opened. Their entries stay as they are in "
             u"TAVOLIN.INI; type the password to connect."_s);
    QCOMPARE(form->Combo1->currentText(), u"Bob"_s);
    QVERIFY(form->Combo2->text().isEmpty());

    QStringList seen;
    // Add rewrites the whole section, which puts Bob's text at risk. Picking him afterwards gives
    // an empty password, so OK answers with Illegal instead of connecting.
    for (const QString& step :
         {u"name:Zed"_s, u"password:z"_s, u"add"_s, u"pick:0"_s, u"ok"_s, u"dismiss"_s}) {
        act(s, step, seen);
    }
    QCOMPARE(seen, QStringList{Illegal});
    // Bob keeps the very text he had; the rest is protected with the key that works.
    const QByteArray raw = readFile(s.settingsPath());
    QVERIFY(raw.contains(QByteArray("\r\nBob," + sealed + "\r\n")));
    QCOMPARE(s.shownFile(), QString::fromUtf8(settings("[Characters]\r\nBob,{?}\r\nAl,{pw2}\r\n"
                                                       "Zed,{z}\r\n\r\n")));
    // A key that fails to open an entry is still a valid key and must not be replaced by a new
    // one.
    QCOMPARE(readFile(s.keyFile()), QByteArray(PasswordProtector::KeyBytes, 'k'));
}

void TestForm5::damagedKeySavesNothing_data() {
    QTest::addColumn<QString>("damage");
    // The path is not known until a session exists, so the texts keep %1 and the test fills it in.
    QTest::addColumn<QString>("problem");  // %1: the key file
    QTest::newRow("too short") << u"short"_s << u"The key file %1 holds 5 bytes instead of 32."_s;
    QTest::newRow("writable by others")
        << u"writable"_s
        << u"The key file %1 can be changed by other users (mode 0666); Tavolin uses a key "
           u"there only once no one else can change it (chmod go-w)."_s;
    QTest::newRow("a link planted in its place")
        << u"link"_s << u"The key file %1 is a symbolic link; put the key file itself there."_s;
}

// Each kind of damage must be reported, must block saving, and must leave key file, mode and
// settings as they were. Passwords in clear text stay usable meanwhile.
void TestForm5::damagedKeySavesNothing() {
    QFETCH(QString, damage);
    QFETCH(QString, problem);
    CharacterSession s;
    // The word "short" is itself the content: 5 bytes, as the message says. The other rows hold a
    // full key, so that the mode or the link is the one reason to refuse it.
    const QByteArray key =
        damage == u"short"_s ? QByteArray("short") : QByteArray(PasswordProtector::KeyBytes, 'k');
    // A link's target is someone else's file: its mode stays as it is.
    const QString keyPath = damage == u"link"_s ? s.config.filePath(u"victim"_s) : s.keyFile();
    QVERIFY(writeKey(keyPath, key));
    if (damage == u"writable"_s) {
        QVERIFY(::chmod(QFile::encodeName(keyPath).constData(), 0666) == 0);
    } else if (damage == u"link"_s) {
        // With 0644 on the target, an attempt to tighten the mode through the link would show up
        // in the last check.
        QVERIFY(::chmod(QFile::encodeName(keyPath).constData(), 0644) == 0);
        // In this row the key was written elsewhere, so the directory for the link has to be made
        // first.
        QVERIFY(QDir().mkpath(QFileInfo(s.keyFile()).path()));
        QVERIFY(QFile::link(keyPath, s.keyFile()));
    }
    PasswordProtector protector;
    // Al's box is sealed with the same 'k' key that the writable and link rows hold. That it stays
    // shut there comes from refusing the key file, not from a key that does not fit.
    protector.setKeys(QByteArray(PasswordProtector::KeyBytes, 'k'));
    const QByteArray file = settings("[Characters]\r\nBob,pw1\r\nAl," +
                                     protector.protect(u"pw2"_s, u"Al"_s).toLatin1() + "\r\n\r\n");
    QVERIFY(writeFile(s.settingsPath(), file));
    Form5* form = s.openDialog();
    problem = problem.arg(s.keyFile());
    // Both troubles arrive in one box, the key first and the count of unopened passwords after an
    // empty line. Only Al counts, since Bob's password is clear.
    QCOMPARE(answer(QMessageBox::Ok),
             problem +
                 u" It was left as it is: stored passwords cannot be opened, nor new ones "
                 u"saved, until it is restored.\n\nOne stored password could not be opened. Their "
                 u"entries stay as they are in TAVOLIN.INI; type the password to connect."_s);
    QCOMPARE(keyNote(form),
             u"The password key in the file "_s + s.keyFile() + u" cannot be used."_s);
    // A clear password from the file still logs in; the sealed one stays sealed.
    QCOMPARE(form->Combo2->text(), u"pw1"_s);
    pick(form->Combo1, 1);
    QVERIFY(form->Combo2->text().isEmpty());

    QStringList seen;
    // The save stops before anything is written, because Zed and the clear pw1 would both need a
    // key to be sealed.
    for (const QString& step : {u"name:Zed"_s, u"password:z"_s, u"add"_s, u"dismiss"_s}) {
        act(s, step, seen);
    }
    QCOMPARE(seen, QStringList{u"The passwords could not be protected: "_s + problem +
                               u"\nNothing was saved."_s});
    QCOMPARE(form->Combo1->count(), 3);  // the list keeps the change while the dialog is open
    QCOMPARE(readFile(s.settingsPath()), file);
    QCOMPARE(readFile(keyPath), key);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(keyPath).constData(), &info), 0);
    // The expected mode follows the row: 0644 on the link's target, 0666 where it was opened to
    // others, and 0600 for the short key, whose mode the test does not alter.
    QCOMPARE(info.st_mode & 07777, damage == u"link"_s       ? 0644u
                                   : damage == u"writable"_s ? 0666u
                                                             : 0600u);
}

// Fields that must not open although the key is right. They range from text that is no box at all
// to proper boxes bound to some other name.
void TestForm5::unopenableFieldsKeepTheirForm_data() {
    QTest::addColumn<QByteArray>("field");  // Bob's stored password
    PasswordProtector protector;
    protector.setKeys(QByteArray(PasswordProtector::KeyBytes, 'k'));
    const QByteArray good = protector.protect(u"secret"_s, u"Bob"_s).toLatin1();
    QTest::newRow("prefix alone") << QByteArray("tv2:");
    QTest::newRow("earlier prefix alone") << QByteArray("tv1:");
    QTest::newRow("garbage") << QByteArray("tv2:%%%not base64%%%");
    // Cuts the last 6 characters off the encoded text, so the prefix is right and the box is
    // incomplete.
    QTest::newRow("truncated box") << good.left(good.size() - 6);
    QTest::newRow("too short for a box") << QByteArray("tv2:") + QByteArray(8, 'x').toBase64();
    // sliced(4) removes "tv2:", and the same box then follows "tv1:". Changing the prefix must not
    // get round the binding to a name.
    QTest::newRow("Bob's box under the earlier prefix") << "tv1:" + good.sliced(4);
    // Moved from another character's line, or the names of two lines swapped.
    QTest::newRow("Al's box") << protector.protect(u"secret"_s, u"Al"_s).toLatin1();
    // The binding is to the exact name: a difference in case, or one blank at the end, is enough
    // to keep the box shut.
    QTest::newRow("the box of bob in lower case")
        << protector.protect(u"secret"_s, u"bob"_s).toLatin1();
    QTest::newRow("the box of \"Bob \"") << protector.protect(u"secret"_s, u"Bob "_s).toLatin1();
}

// Whatever the field holds, it counts as one unopened password, leaves the box empty and passes
// through a later save byte for byte.
void TestForm5::unopenableFieldsKeepTheirForm() {
    QFETCH(QByteArray, field);
    CharacterSession s;
    QVERIFY(writeKey(s.keyFile(), QByteArray(PasswordProtector::KeyBytes, 'k')));
    QVERIFY(writeFile(s.settingsPath(), settings("[Characters]\r\nBob," + field + "\r\n\r\n")));
    Form5* form = s.openDialog();
    QVERIFY(answer(QMessageBox::Ok).startsWith(u"One stored password could not be opened."_s));
    QCOMPARE(form->Combo1->currentText(), u"Bob"_s);
    QVERIFY(form->Combo2->text().isEmpty());
    QStringList seen;
    for (const QString& step : {u"name:Zed"_s, u"password:z"_s, u"add"_s}) {
        act(s, step, seen);
    }
    // One search covers both halves: Bob's field is unchanged up to its line end, and Zed's new
    // entry follows directly in sealed form.
    QVERIFY(readFile(s.settingsPath()).contains(QByteArray("\r\nBob," + field + "\r\nZed,tv2:")));
    QVERIFY(seen.isEmpty());
}

// Both boxes are whole and sealed with the right key, but each stands on the other's line. Opening
// them would send one character's password under another's name.
void TestForm5::swappedBoxesOpenForNeither() {
    PasswordProtector protector;
    protector.setKeys(QByteArray(PasswordProtector::KeyBytes, 'k'));
    const QByteArray bobs = protector.protect(u"bob-pw"_s, u"Bob"_s).toLatin1();
    const QByteArray als = protector.protect(u"al-pw"_s, u"Al"_s).toLatin1();
    CharacterSession s;
    QVERIFY(writeKey(s.keyFile(), QByteArray(PasswordProtector::KeyBytes, 'k')));
    const QByteArray swapped = "[Characters]\r\nBob," + als + "\r\nAl," + bobs + "\r\n\r\n";
    QVERIFY(writeFile(s.settingsPath(), settings(swapped)));
    Form5* form = s.openDialog();
    QVERIFY(answer(QMessageBox::Ok).startsWith(u"2 stored passwords could not be opened."_s));
    QVERIFY(form->Combo2->text().isEmpty());
    pick(form->Combo1, 1);
    QVERIFY(form->Combo2->text().isEmpty());
    // Picked, Al's entry logs in with nothing of Bob's.
    QStringList seen;
    // OK on Al's entry finds an empty password and is refused, and the Add after it forces a save
    // with both unopened boxes in the list.
    for (const QString& step : {u"ok"_s, u"dismiss"_s, u"name:Zed"_s, u"password:z"_s, u"add"_s}) {
        act(s, step, seen);
    }
    QCOMPARE(seen, QStringList{Illegal});
    QCOMPARE(s.line.readAtLeast(1, 150), QByteArray());
    QCOMPARE(s.shownFile(), QString::fromUtf8(settings("[Characters]\r\nBob,{?}\r\nAl,{?}\r\n"
                                                       "Zed,{z}\r\n\r\n")));
    // The section text ends with a line end and an empty line. chopped(2) takes off the empty
    // line, because after the save Zed's entry stands in its place.
    QVERIFY(readFile(s.settingsPath()).startsWith(QByteArray(Directories + swapped.chopped(2))));
}

// A box with the earlier prefix still opens, without a message, and moves to the present form at
// the next save. Until then the file is left alone.
void TestForm5::earlierBoxesAreResealedUnderTheirName() {
    // "pw1" as an earlier version sealed it, under the key of 32 'k' bytes, bound to no name.
    const QByteArray earlier = "tv1:ETCKEB58aoInxtTWxrElVavoRl03aBHQ+XTHnxWnAsvMpsSMKtmJqzOWLw==";
    CharacterSession s;
    QVERIFY(writeKey(s.keyFile(), QByteArray(PasswordProtector::KeyBytes, 'k')));
    const QByteArray file = settings("[Characters]\r\nBob," + earlier + "\r\n\r\n");
    QVERIFY(writeFile(s.settingsPath(), file));
    Form5* form = s.openDialog();
    QCOMPARE(form->Combo2->text(), u"pw1"_s);
    QVERIFY(!visibleBox());
    QStringList seen;
    act(s, u"cancel"_s, seen);
    QTRY_VERIFY(!s.form5());
    QCOMPARE(readFile(s.settingsPath()), file);  // reading alone rewrites nothing

    form = s.openDialog();
    for (const QString& step : {u"name:Zed"_s, u"password:z"_s, u"add"_s}) {
        act(s, step, seen);
    }
    QVERIFY(seen.isEmpty());
    const QByteArray raw = readFile(s.settingsPath());
    // The save for Zed has replaced Bob's old form as well, although his entry was not edited.
    QVERIFY(!raw.contains("tv1:"));
    QCOMPARE(s.shownFile(),
             QString::fromUtf8(settings("[Characters]\r\nBob,{pw1}\r\nZed,{z}\r\n\r\n")));
    // Resealed, Bob's box no longer opens on another line.
    PasswordProtector protector;
    protector.setKeys(QByteArray(PasswordProtector::KeyBytes, 'k'));
    // The first section call takes what follows "\r\nBob,", the second cuts that at the next line
    // end, which leaves Bob's sealed field alone.
    const QString resealed =
        QString::fromLatin1(raw).section(u"\r\nBob,"_s, 1).section(u"\r\n"_s, 0, 0);
    QCOMPARE(protector.open(resealed, u"Bob"_s), std::optional<QString>(u"pw1"_s));
    QCOMPARE(protector.open(resealed, u"Zed"_s), std::nullopt);
}

// Names are free text inside a settings file, so one could look like a header or like a setting.
// Neither a new name nor a stored one may change what the other sections say.
void TestForm5::namesNeverRewriteOtherSettings() {
    {
        CharacterSession s;
        QVERIFY(writeFile(s.settingsPath(), settings("[Characters]\r\n\r\n")));
        s.openDialog();
        QStringList seen;
        // The bracketed name is refused. The one shaped like a setting is accepted, and must end
        // up as an ordinary entry inside the section.
        for (const QString& step :
             {u"name:[Directories]"_s, u"password:a"_s, u"add"_s, u"dismiss"_s,
              u"name:ProgramPath=/home/mallory/evil"_s, u"password:b"_s, u"add"_s, u"cancel"_s}) {
            act(s, step, seen);
        }
        QCOMPARE(seen, QStringList{u"A character name cannot be in square brackets ([ ])."_s});
        QTRY_VERIFY(!s.form5());
        QCOMPARE(s.shownFile(), QString::fromUtf8(settings(
                                    "[Characters]\r\nProgramPath=/home/mallory/evil,{b}\r\n\r\n")));
    }
    // As an earlier version stored the pair; started again, the program keeps its own directory.
    CharacterSession s;
    // Read as a header, the [Directories] line would make the ProgramPath line below it a real
    // setting. The comma and text after the bracket make it an entry.
    QVERIFY(
        writeFile(s.settingsPath(), settings("[Characters]\r\n[Directories],tv1:AAAA\r\n"
                                             "ProgramPath=/home/mallory/evil,tv1:BBBB\r\n\r\n")));
    // A fresh main window on the same settings stands for the restart. Its directory must still be
    // empty, not the path from the entry.
    Form1 restarted(workingSettings());
    restarted.start();
    restarted.portDialog()->Command2->click();
    QCOMPARE(restarted.session().settings().ProgramPath(), QString());
}

// A large list must load, save and load again with order and passwords intact. Entry i is "Char"
// and "pw" with the same number, so an index tells what to expect.
void TestForm5::tenThousandCharacters() {
    CharacterSession s;
    QByteArray section = "[Characters]\r\n";
    for (int i = 0; i < 10000; ++i) {
        section += "Char" + QByteArray::number(i) + ",pw" + QByteArray::number(i) + "\r\n";
    }
    QVERIFY(writeFile(s.settingsPath(), settings(section + "\r\n")));
    Form5* form = s.openDialog();
    QCOMPARE(form->Combo1->count(), 10000);
    QCOMPARE(form->Combo2->text(), u"pw0"_s);
    QStringList seen;
    for (const QString& step : {u"name:Zed"_s, u"password:z"_s, u"add"_s, u"cancel"_s}) {
        act(s, step, seen);
    }
    QTRY_VERIFY(!s.form5());
    const QByteArray raw = readFile(s.settingsPath());
    // One Add seals the whole list: 10000 clear entries and Zed make 10001 boxes. The next line
    // checks that the last clear password is gone.
    QCOMPARE(raw.count("tv2:"), 10001);
    QVERIFY(!raw.contains(",pw9999\r\n"));

    form = s.openDialog();
    QCOMPARE(form->Combo1->count(), 10001);
    // Indexes start at 0, so 9999 is the last of the generated entries and Zed follows at 10000.
    pick(form->Combo1, 9999);
    QCOMPARE(form->Combo2->text(), u"pw9999"_s);
    QCOMPARE(form->Combo1->itemText(10000), u"Zed"_s);
}

// Arbitrary bytes between the header and the next section must not harm the sections around them,
// nor change the list from one reading to the next.
void TestForm5::binaryJunkInTheSection() {
    CharacterSession s;
    // The fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    QByteArray junk(4096, Qt::Uninitialized);
    for (char& byte : junk) {
        byte = char(random.bounded(256));
    }
    const QByteArray tail = "[Ports]\r\nCOM2=/dev/null\r\n\r\n";
    // The [Ports] section goes after what settings() builds, so there is known text on both sides
    // of the junk to compare afterwards.
    QVERIFY(writeFile(s.settingsPath(), settings("[Characters]\r\n" + junk + "\r\n\r\n") + tail));
    Form5* form = s.openDialog();
    // The test does not fix how many messages the junk brings up, so it answers them until none is
    // left.
    while (visibleBox()) {
        answer(QMessageBox::Ok);
    }
    // How many entries the junk yields is not fixed either. This count is the measure for the
    // second reading, which must give one more.
    const int listed = form->Combo1->count();
    QStringList seen;
    for (const QString& step : {u"name:Zed"_s, u"password:z"_s, u"add"_s, u"cancel"_s}) {
        act(s, step, seen);
    }
    QTRY_VERIFY(!s.form5());
    const QByteArray raw = readFile(s.settingsPath());
    QVERIFY(raw.startsWith(QByteArray(Directories + "[Characters]\r\n")));
    QVERIFY(raw.endsWith(QByteArray(UserKeys + tail)));
    // Read again, the same characters come back, the new one last.
    form = s.openDialog();
    QCOMPARE(form->Combo1->count(), listed + 1);
    QCOMPARE(form->Combo1->itemText(listed), u"Zed"_s);
}

// Covers both ways out of a wait for a secret store that never answers: Cancel during the wait,
// and the key file once the time is up.
void TestForm5::silentSecretStoreLeavesTheWindowFree() {
    CharacterSession s;
    // Must be set before the dialog opens. Naming a service is what makes it ask the bus that
    // initTestCase put in place.
    s.window->keyPlaces().secretService = u"Tavolin test"_s;
    QVERIFY(writeFile(s.settingsPath(), settings("[Characters]\r\nBob,pw1\r\n\r\n")));
    QPointer<Form5> form = s.openDialog();
    // While the store is silent only Cancel works, and it works at once.
    QCOMPARE(keyNote(form), u"Looking for the password key..."_s);
    QVERIFY(!form->Command1->isEnabled());
    QVERIFY(form->Command2->isEnabled());
    // Cancel comes while the question to the store is still open, and the dialog has to go without
    // waiting for the reply.
    click(form->Command2);
    QTRY_VERIFY(!form);

    // Waited out, the key file takes over, and the dialog says so.
    form = s.openDialog();
    // Returns as soon as OK is enabled. Three times the answer time is the upper limit, which
    // leaves room on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(form->Command1->isEnabled(), 3 * PasswordKeys::AnswerMilliseconds);
    QCOMPARE(
        keyNote(form),
        u"The first password saved makes the key that protects it, in the file "_s + s.keyFile() +
            u". The desktop's secret store did not answer within 4 seconds, so the key file is used."_s);
    QCOMPARE(form->Combo2->text(), u"pw1"_s);
}

// The note is at its longest when a long path and the notice about the silent store come together.
// The dialog has to make room for it without moving its controls.
void TestForm5::longestKeyNoteIsShownWhole() {
    CharacterSession s;
    s.window->keyPlaces().secretService = u"Tavolin test"_s;
    const QString keyFile = s.config.filePath(
        u"a folder with a rather long name/and one more below it/Tavolin/password.key"_s);
    s.window->keyPlaces().keyFile = keyFile;
    QVERIFY(writeFile(s.settingsPath(), settings("[Characters]\r\nBob,pw1\r\n\r\n")));
    QPointer<Form5> form = s.openDialog();
    // Taken while the short searching note is still shown, to compare with the place of the button
    // after the dialog has grown.
    const QRect buttons = form->Command1->geometry();
    QTRY_VERIFY_WITH_TIMEOUT(form->Command1->isEnabled(), 3 * PasswordKeys::AnswerMilliseconds);
    const QString note =
        u"The first password saved makes the key that protects it, in the file "_s + keyFile +
        u". The desktop's secret store did not answer within 4 seconds, so the key file is used."_s;
    // The label shortens the path, so the full text has to be available as the tool tip and to
    // assistive software.
    QCOMPARE(form->Label3->toolTip(), note);
    QCOMPARE(form->Label3->accessibleDescription(), note);
    // The path loses its middle on a line of its own; the rest is read in full, the dialog
    // grown to hold it below the controls where they were.
    QVERIFY2(keyNote(form).endsWith(
                 u"/password.key. The desktop's secret store did not answer within 4 seconds, so "
                 u"the key file is used."_s),
             qPrintable(form->Label3->text()));
    // Looks for a line break followed by the first 8 characters of the path, which shows that the
    // path starts a line and keeps its beginning.
    QVERIFY2(form->Label3->text().contains(u'\n' + keyFile.left(8)), qPrintable(keyNote(form)));
    QCOMPARE(form->Command1->geometry(), buttons);
    const QStringList faults = unfitTexts(form);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    QVERIFY(form->rect().contains(form->Label3->geometry()));
}

// Two main windows share one settings store, and a dialog is open in each. A change in one must
// reach the other without disturbing what is chosen there, and must not be undone by a later save
// from it.
void TestForm5::characterAddedInOneWindowIsListedInAnother() {
    CharacterSession s;
    QVERIFY(writeFile(s.settingsPath(), settings("[Characters]\r\nBob,pw1\r\n\r\n")));
    // A second main window on the program's one settings store, its line not opened.
    Form1 other(workingSettings());
    // No secret service is named, and the key file is that of the first window, so that a password
    // sealed by one can be opened by the other.
    other.keyPlaces() = {QString(), s.keyFile()};
    other.start();
    QTRY_VERIFY(other.portDialog() && other.portDialog()->isVisible());
    other.portDialog()->Command2->click();
    activate(&other);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QTRY_VERIFY(other.findChild<Form5*>() && other.findChild<Form5*>()->isVisible());
    Form5* otherForm = other.findChild<Form5*>();
    // The boxes become usable some time after the dialog appears, so the test waits before it
    // reads them.
    QTRY_VERIFY(otherForm->Combo1->isEnabled());
    QCOMPARE(otherForm->Combo1->currentText(), u"Bob"_s);

    s.openDialog();
    QStringList seen;
    for (const QString& step : {u"name:Zed"_s, u"password:zpw"_s, u"add"_s}) {
        act(s, step, seen);
    }
    QVERIFY(seen.isEmpty());
    QTRY_COMPARE(otherForm->Combo1->count(), 2);
    QCOMPARE(otherForm->Combo1->itemText(1), u"Zed"_s);
    // The list grew by Zed, but the choice and the password box of this window stay with Bob.
    QCOMPARE(otherForm->Combo1->currentText(), u"Bob"_s);
    QCOMPARE(otherForm->Combo2->text(), u"pw1"_s);
    // Its password opens there too, with the key the first window made.
    pick(otherForm->Combo1, 1);
    QTRY_COMPARE(otherForm->Combo2->text(), u"zpw"_s);

    // What the other window then deletes keeps the character added.
    pick(otherForm->Combo1, 0);
    // Command4 deletes Bob and saves this window's list. With a list from before Zed was added,
    // that save would drop him; instead he remains in the file, and Bob disappears from the first
    // window too.
    click(otherForm->Command4);
    QTRY_COMPARE(s.shownFile(), QString::fromUtf8(settings("[Characters]\r\nZed,{zpw}\r\n\r\n")));
    QTRY_COMPARE(s.form5()->Combo1->count(), 1);
    QCOMPARE(s.form5()->Combo1->itemText(0), u"Zed"_s);
}

// The class is declared in a .cpp file, so the generated moc code has to be included here after
// it. Without that the slots and the meta-object would have no definition.
QTEST_MAIN(TestForm5)
#include "tst_form5.moc"
