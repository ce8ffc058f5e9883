/*
 * Drives the main window and its macro dialog as a player would, with a pseudo-terminal in place
 * of the serial line, and checks what is sent, recorded, saved and shown. MacroSession starts the
 * window in a fresh working directory and brings it to the ready state. Most tests then hand short
 * text steps such as "pick:2" or "send:look" to act, which turns them into clicks and keystrokes
 * and gathers the text of message boxes. Keys count from 0 while file names count from 1, so key 2
 * plays and records Macro3.CMD. File names are relative, so a test has to build its MacroSession
 * before it makes or reads files there.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "macros/form6.h"
#include "macros/macro_file.h"
#include "player_actions.h"
#include "pseudo_terminal.h"
#include "session/form1.h"
#include "session_directory.h"
#include "small_disk.h"
#include "window_helpers.h"
#include "working_settings.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

// Ends with the blank line that closes [User Keys]. A test can cut those last two bytes with
// chopped(2) and go on adding keys to the section.
const QByteArray Standard =
    "[Directories]\r\nProgramPath=\r\nPicturePath=\r\n\r\n"
    "[Characters]\r\n\r\n[User Keys]\r\n\r\n";

// The main window started on `sections` (plus COM 2 on a pseudo-terminal) in a fresh working
// directory, the line open and the session ready, so the macro keys work.
struct MacroSession {
    // The settings file has to exist before the window is built, since the window starts from it.
    // The reads take the bytes the window sends while it opens the port and starts the session, so
    // that later reads begin with what the test itself causes. The window is activated last
    // because F4 goes to whichever widget has the focus.
    explicit MacroSession(const QByteArray& sections = Standard)
        : directory(line.devicePath().toLocal8Bit()) {
        writeFile(u"TAVOLIN.INI"_s,
                  sections + "[Ports]\r\nCOM2=" + line.devicePath().toLocal8Bit() + "\r\n\r\n");
        window = std::make_unique<Form1>(workingSettings());
        window->start();
        window->portDialog()->Command1->click();
        line.readAtLeast(21);
        window->GameInit->trigger();
        line.readAtLeast(85);
        activate(window.get());
    }

    Form6* form6() const { return window->userMacros(); }

    // F4, as the player presses it.
    Form6* openDialog() {
        activate(window.get());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
        // On failure QTRY_VERIFY executes a plain return, which would not compile in a function
        // that returns a pointer. The lambda, called on the spot, takes that return; the failure
        // is still recorded, and the function may then return null.
        [&] { QTRY_VERIFY(form6() && QApplication::activeWindow() == form6()); }();
        return form6();
    }

    // Types `text` into the input line and presses Enter.
    void send(const QString& text) {
        typeInto(window->Text1, text);
        QTest::keyClick(window->Text1, Qt::Key_Return);
    }

    // Clicks macro key `key` and waits until its lines are out.
    void play(int key) {
        click(window->Command14[static_cast<std::size_t>(key)]);
        // Runs the event loop while it waits, which the player needs to get its lines out. The
        // wait has Qt's default limit, so long macros are not played through this method.
        QTRY_VERIFY(!window->macroPlayer().isPlaying());
    }

    // The order of the members matters. The line is built first because the directory's
    // initializer asks it for the device path, and the window is destroyed first, while its
    // directory and line are still there.
    PseudoTerminal line;
    SessionDirectory directory;
    std::unique_ptr<Form1> window;
};

// Makes the files a row starts with: "Name=content", "Name/" for a directory and "Name@target"
// for a link.
int modeOf(const char* path) {
    // Gives the permission bits without the file type, or -1 if the file cannot be examined, a
    // value that equals no mode.
    struct stat status {};
    return ::stat(path, &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// The kind is decided by the first test that matches: a final slash, then an @, then the equals
// sign. Content may therefore hold further equals signs, but it may not contain an @ or end with a
// slash. "Macro1.CMD@/dev/full" becomes a link named Macro1.CMD that leads to /dev/full.
void makeFiles(const QStringList& files) {
    for (const QString& file : files) {
        if (file.endsWith(u'/')) {
            QVERIFY(QDir().mkdir(file.chopped(1)));
        } else if (file.contains(u'@')) {
            QVERIFY(QFile::link(file.section(u'@', 1), file.section(u'@', 0, 0)));
        } else {
            QVERIFY(writeFile(file.section(u'=', 0, 0), file.section(u'=', 1).toUtf8()));
        }
    }
}

// Carries out one step and adds the text of an answered message box to `messages`. The table is
// rebuilt at each call because the dialog comes and goes: `form` is the dialog open when the step
// begins, or null. Steps that use it, such as "pick" or "record", therefore need an earlier "F4"
// with the dialog still open.
void act(MacroSession& s, const QString& step, QStringList& messages) {
    Form6* form = s.form6();
    const QHash<QString, StepAction> steps = {
        {u"F4"_s, [&](const QString&) { s.openDialog(); }},
        {u"pick"_s, [&](const QString& index) { pick(form->Combo1, index.toInt()); }},
        {u"keyname"_s, [&](const QString& name) { typeInto(form->Combo1->lineEdit(), name); }},
        {u"record"_s, [&](const QString&) { click(form->Command2); }},
        {u"change"_s, [&](const QString&) { click(form->Command3); }},
        {u"quit"_s,
         [&](const QString&) {
             click(form->Command4);
             QTRY_VERIFY(!s.form6());
         }},
        {u"escape"_s,
         [&](const QString&) {
             pressKey(form, u"Escape"_s);
             QTRY_VERIFY(!s.form6());
         }},
        {u"enter"_s, [&](const QString&) { pressKey(form, u"Return"_s); }},
        {u"send"_s, [&](const QString& text) { s.send(text); }},
        {u"pad"_s,
         [&](const QString& button) {
             // The pad's frame is shown first if it is hidden, since a button that is not visible
             // cannot be clicked as a player would.
             if (!s.window->Frame1->isVisible()) {
                 click(s.window->Command13[2]);
             }
             click(s.window->Command1[static_cast<std::size_t>(button.toInt())]);
         }},
        {u"play"_s,
         [&](const QString& key) {
             s.play(key.toInt());
             // Playing a macro has to give the keyboard back to the input line, so that the player
             // can type on without a click.
             QTRY_COMPARE(QApplication::focusWidget(), s.window->Text1);
         }},
        {u"ok"_s, answering(QMessageBox::Ok, messages)},
        {u"cancel"_s, answering(QMessageBox::Cancel, messages)},
        {u"dismiss"_s, answering(QMessageBox::Ok, messages)},
    };
    runStep(step, steps);
}

// Joins the chosen key and the caption of the record button, for example "4:&Stop" while a
// recording runs. One string thus tells both which key is chosen and whether a recording is under
// way.
QString dialogState(const MacroSession& s) {
    Form6* form = s.form6();
    if (!form) {
        return u"closed"_s;
    }
    return QString::number(form->SelectedKey()) + u':' + form->Command2->text();
}

}  // namespace

class TestForm6 : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test and again before each row of a table.
    void init() { failOnUnexpectedWarnings(); }
    void macros_data();
    void macros();
    void opensWithTheKeysAndLeavesTheWindowFree();
    void typingANameSwitchesTheButtons();
    void changeKey_data();
    void changeKey();
    void keyNamesInTenMegabytesOfJunk();
    void keyNamesOnABadDiskKeepTheOldFile_data();
    void keyNamesOnABadDiskKeepTheOldFile();
    void recordingOntoAFullDiskStopsOnce();
    void recordingRefusesAnotherUsersLinkOrFile_data();
    void recordingRefusesAnotherUsersLinkOrFile();
    void newMacroFileIsTheUsersAlone();
    void closedPortRecordsNothing();
    void exitKeepsWhatWasRecorded();
    void editStartsTheEditor();
    void editWithoutAnEditorSaysSo();
    void bigMacros_data();
    void bigMacros();
};

void TestForm6::macros_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QStringList>("filesAfter");  // "Name=content"; "Name" alone: absent
    QTest::addColumn<QString>("dialog");          // "closed", or key and record caption
    QTest::addColumn<int>("recordingKey");
    QTest::addColumn<int>("pending");  // replies owed: typed commands only, "who" aside

    const QStringList none;
    const QString overwrite1 = u"Macro1.CMD already exists\nOverwrite this file?"_s;
    // Key 2 is the third key, so both the message and the file name say 3. Trying to play it must
    // not create the missing file.
    QTest::newRow("missing file") << none << QStringList{u"play:2"_s, u"dismiss"_s}
                                  << QStringList{u"No Macro Defined for User 3"_s} << QByteArray()
                                  << QStringList{u"Macro3.CMD"_s} << u"closed"_s << -1 << 0;
    QTest::newRow("empty file sends nothing")
        << QStringList{u"Macro1.CMD="_s} << QStringList{u"play:0"_s} << none << QByteArray()
        << QStringList{u"Macro1.CMD="_s} << u"closed"_s << -1 << 0;
    // Three commands go out but two are recorded: the click on the pad sends "north" without
    // adding it to the macro. All three still count as replies owed.
    QTest::newRow("look, north, a direction click, stop: two lines")
        << none << QStringList{u"F4"_s,         u"pick:2"_s, u"record"_s, u"send:look"_s,
                               u"send:north"_s, u"pad:0"_s,  u"F4"_s,     u"record"_s}
        << none << QByteArray("look\rnorth\rnorth\r")
        << QStringList{u"Macro3.CMD=look\r\nnorth\r\n"_s} << u"2:&Record"_s << -1 << 3;
    // Spaces at the start, in the middle and at the end are kept, and an empty line is recorded as
    // a bare CR LF. Each recorded line ends with CR LF, while the line to the game carries a CR
    // alone.
    QTest::newRow("typed lines are recorded as typed, who included")
        << none << QStringList{u"F4"_s,    u"record"_s, u"send:who"_s, u"send: say  hi "_s,
                               u"send:"_s, u"F4"_s,     u"record"_s}
        << none << QByteArray("who\r say  hi \r\r")
        << QStringList{u"Macro1.CMD=who\r\n say  hi \r\n\r\n"_s} << u"0:&Record"_s << -1 << 1;
    QTest::newRow("existing file, Cancel: nothing changes")
        << QStringList{u"Macro1.CMD=old\r\n"_s} << QStringList{u"F4"_s, u"record"_s, u"cancel"_s}
        << QStringList{overwrite1} << QByteArray() << QStringList{u"Macro1.CMD=old\r\n"_s}
        << u"0:&Record"_s << -1 << 0;
    QTest::newRow("existing file, OK: recorded afresh")
        << QStringList{u"Macro1.CMD=old\r\n"_s}
        << QStringList{u"F4"_s, u"record"_s, u"ok"_s, u"send:look"_s, u"F4"_s, u"record"_s}
        << QStringList{overwrite1} << QByteArray("look\r") << QStringList{u"Macro1.CMD=look\r\n"_s}
        << u"0:&Record"_s << -1 << 1;
    // Starting a recording closes the dialog, so the second F4 opens it anew. It shows key 4 and
    // not the first key, because that is the one being recorded. The file already exists at this
    // point, still empty.
    QTest::newRow("opened during a recording: Stop, the recorded key chosen")
        << none << QStringList{u"F4"_s, u"pick:4"_s, u"record"_s, u"F4"_s} << none << QByteArray()
        << QStringList{u"Macro5.CMD="_s} << u"4:&Stop"_s << 4 << 0;
    QTest::newRow("QUIT and Escape leave the recording running")
        << none << QStringList{u"F4"_s,        u"pick:1"_s, u"record"_s, u"F4"_s,        u"quit"_s,
                               u"send:look"_s, u"F4"_s,     u"escape"_s, u"send:north"_s}
        << none << QByteArray("look\rnorth\r") << QStringList{u"Macro2.CMD=look\r\nnorth\r\n"_s}
        << u"closed"_s << 1 << 2;
    QTest::newRow("renamed during a recording: still Stop")
        << none
        << QStringList{u"F4"_s, u"pick:1"_s, u"record"_s, u"F4"_s, u"keyname:Loot"_s, u"change"_s}
        << none << QByteArray() << QStringList{u"Macro2.CMD="_s} << u"1:&Stop"_s << 1 << 0;
    // The played "say hi" goes out on the line but reaches neither the file of key 2 nor the count
    // of replies owed. Only the typed "look" does, hence the 1.
    QTest::newRow("one key plays while another records: not recorded")
        << QStringList{u"Macro1.CMD=say hi\r\n"_s}
        << QStringList{u"F4"_s, u"pick:2"_s, u"record"_s, u"play:0"_s, u"send:look"_s} << none
        << QByteArray("say hi\rlook\r")
        << QStringList{u"Macro1.CMD=say hi\r\n"_s, u"Macro3.CMD=look\r\n"_s} << u"closed"_s << 2
        << 1;
    // The second "look" can be played only if the first was already in the file, so a recorded
    // line must be written out at once and not held back until Stop.
    QTest::newRow("the key being recorded plays what it holds so far")
        << none << QStringList{u"F4"_s, u"record"_s, u"send:look"_s, u"play:0"_s, u"send:north"_s}
        << none << QByteArray("look\rlook\rnorth\r")
        << QStringList{u"Macro1.CMD=look\r\nnorth\r\n"_s} << u"closed"_s << 0 << 2;
    QTest::newRow("LF line ends, last line without one")
        << QStringList{u"Macro1.CMD=look\nnorth\nsay bye"_s} << QStringList{u"play:0"_s} << none
        << QByteArray("look\rnorth\rsay bye\r") << QStringList{} << u"closed"_s << -1 << 0;
    QTest::newRow("an empty line sends an empty command")
        << QStringList{u"Macro9.CMD=look\r\n\r\nnorth\r\n"_s} << QStringList{u"play:8"_s} << none
        << QByteArray("look\r\rnorth\r") << QStringList{} << u"closed"_s << -1 << 0;
    // The bare name "Macro1.CMD" at the end means that this file must not exist. Recording has to
    // reuse the file found under the other spelling instead of putting a second one beside it.
    QTest::newRow("a file named in other letter case plays and records")
        << QStringList{u"macro1.cmd=look\r\n"_s}
        << QStringList{u"play:0"_s,     u"F4"_s, u"record"_s, u"ok"_s,
                       u"send:north"_s, u"F4"_s, u"record"_s}
        << QStringList{u"macro1.cmd already exists\nOverwrite this file?"_s}
        << QByteArray("look\rnorth\r") << QStringList{u"macro1.cmd=north\r\n"_s, u"Macro1.CMD"_s}
        << u"0:&Record"_s << -1 << 1;
    // The same obstacle gives two different messages: playing treats the directory as no macro at
    // all, while recording reports that the file cannot be opened.
    QTest::newRow("a directory in the macro file's place")
        << QStringList{u"Macro1.CMD/"_s}
        << QStringList{u"play:0"_s, u"dismiss"_s, u"F4"_s, u"record"_s, u"dismiss"_s}
        << QStringList{u"No Macro Defined for User 1"_s,
                       u"Error opening file Macro1.CMD\nCheck file/path name."_s}
        << QByteArray() << QStringList{} << u"0:&Record"_s << -1 << 0;
    // The question about overwriting comes first, since something does exist under that name. The
    // refusal follows after OK, and it names the target of the link.
    QTest::newRow("a device in the macro file's place is never recorded into")
        << QStringList{u"Macro1.CMD@/dev/full"_s}
        << QStringList{u"F4"_s, u"record"_s, u"ok"_s, u"dismiss"_s}
        << QStringList{overwrite1,
                       u"Error opening file Macro1.CMD\n/dev/full is not a regular file; Tavolin "
                       u"writes only to regular files."_s}
        << QByteArray() << QStringList{} << u"0:&Record"_s << -1 << 0;
}

void TestForm6::macros() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, sent);
    QFETCH(QStringList, filesAfter);
    QFETCH(QString, dialog);
    QFETCH(int, recordingKey);
    QFETCH(int, pending);

    // Has to come before makeFiles, whose relative names would otherwise land outside the fresh
    // working directory.
    MacroSession s;
    makeFiles(files);
    QStringList seen;
    for (const QString& step : steps) {
        act(s, step, seen);
    }
    QCOMPARE(seen, messages);
    QVERIFY(!visibleBox());
    QCOMPARE(s.line.readAtLeast(sent.size(), 3000), sent);
    // A second, short read must find nothing. The read above would stop once it had enough bytes
    // and could miss some that arrive a little later.
    QCOMPARE(s.line.readAtLeast(1, 100), QByteArray());
    QCOMPARE(s.window->session().PendingReplies(), pending);
    QCOMPARE(dialogState(s), dialog);
    QCOMPARE(s.window->session().macros().recorder().RecordingKey(), recordingKey);
    for (const QString& file : filesAfter) {
        const QString name = file.section(u'=', 0, 0);
        // An equals sign asks for exact content, which may be empty; a name without one asks that
        // the file be absent.
        if (file.contains(u'=')) {
            QCOMPARE(QString::fromUtf8(readFile(name)), file.section(u'=', 1));
        } else {
            QVERIFY2(!QFileInfo::exists(name), qPrintable(name));
        }
    }
}

void TestForm6::opensWithTheKeysAndLeavesTheWindowFree() {
    // The cut drops the closing blank line, so that both entries fall inside [User Keys]. Keys run
    // from 0 to 8, so the entry for 9 belongs to no key and must not change the caption of the
    // last one, "User &9".
    MacroSession s(Standard.chopped(2) + "2,&Loot\r\n9,Nine\r\n\r\n");
    QCOMPARE(s.window->Command14[2]->text(), u"&Loot"_s);
    QCOMPARE(s.window->Command14[8]->text(), u"User &9"_s);
    Form6* form = s.openDialog();
    QCOMPARE(form->windowTitle(), u"User Macros"_s);
    QVERIFY(!form->isModal());
    QStringList listed;
    for (int i = 0; i < form->Combo1->count(); ++i) {
        listed << form->Combo1->itemText(i);
    }
    QCOMPARE(listed,
             (QStringList{u"User &1"_s, u"User &2"_s, u"&Loot"_s, u"User &4"_s, u"User &5"_s,
                          u"User &6"_s, u"User &7"_s, u"User &8"_s, u"User &9"_s}));
    QCOMPARE(form->Combo1->currentIndex(), 0);
    QCOMPARE(form->SelectedKey(), 0);
    QCOMPARE(form->MacroFile(), u"Macro1.CMD"_s);
    QVERIFY(form->Command2->isDefault());
    QVERIFY(!form->Command3->isEnabled());
    QCOMPARE(form->Command2->text(), u"&Record"_s);
    QCOMPARE(form->Combo1->geometry(), QRect(8, 16, 97, 20));
    QCOMPARE(form->Command4->geometry(), QRect(112, 112, 81, 25));

    // The main window goes on working beside it.
    s.send(u"look"_s);
    QCOMPARE(s.line.readAtLeast(5), QByteArray("look\r"));
    // The dialog is not modal, so sending a command leaves it open. A further F4 must then return
    // the same object, and the count of children shows that no second dialog was made.
    QVERIFY(s.form6() == form && form->isVisible());
    // Chosen again, the same dialog comes to the front.
    QCOMPARE(s.openDialog(), form);
    QCOMPARE(s.window->findChildren<Form6*>().size(), 1);
}

// While a typed name waits to be saved, Change Key is the default button and the other two are
// off. Choosing a key from the list drops the typed name and turns the buttons back.
void TestForm6::typingANameSwitchesTheButtons() {
    MacroSession s;
    Form6* form = s.openDialog();
    QStringList seen;
    act(s, u"keyname:Loot"_s, seen);
    QVERIFY(form->Command3->isEnabled());
    QVERIFY(form->Command3->isDefault());
    QVERIFY(!form->Command1->isEnabled());
    QVERIFY(!form->Command2->isEnabled());
    act(s, u"pick:3"_s, seen);
    QVERIFY(!form->Command3->isEnabled());
    QVERIFY(form->Command1->isEnabled());
    QVERIFY(form->Command2->isEnabled());
    QVERIFY(form->Command2->isDefault());
    QCOMPARE(form->SelectedKey(), 3);
    QCOMPARE(form->MacroFile(), u"Macro4.CMD"_s);
    QCOMPARE(form->Combo1->currentText(), u"User &4"_s);
}

void TestForm6::changeKey_data() {
    QTest::addColumn<QByteArray>("sections");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("fileAfter");  // null: unchanged
    QTest::addColumn<QString>("press");         // the step that changes the key

    const QByteArray directories = "[Directories]\r\nProgramPath=\r\nPicturePath=\r\n\r\n";
    // Builds the whole section as the program saves it, all nine keys written out, with the
    // captions of keys 1 and 4 filled in from the arguments.
    auto keys = [](const QByteArray& second, const QByteArray& fifth) -> QByteArray {
        return "[User Keys]\r\n0,User &1\r\n1," + second + "\r\n2,User &3\r\n3,User &4\r\n4," +
               fifth + "\r\n5,User &6\r\n6,User &7\r\n7,User &8\r\n8,User &9\r\n\r\n";
    };
    const QByteArray ports = "[Ports]\r\nCOM2=";
    QTest::newRow("a new name is shown and saved")
        << Standard << u"Loot"_s << QString()
        << directories + "[Characters]\r\n\r\n" + keys("Loot", "User &5") << u"change"_s;
    QTest::newRow("an empty name is a name")
        << Standard << QString() << QString()
        << directories + "[Characters]\r\n\r\n" + keys("", "User &5") << u"change"_s;
    // The settings file puts a comma between the number and the caption, which is why a typed name
    // with a comma is turned down. The null byte array stands for a file that stays unchanged.
    QTest::newRow("a comma is refused")
        << Standard << u"Lo,ot"_s << u"A key name cannot contain a comma (,)."_s << QByteArray()
        << u"change"_s;
    QTest::newRow("a leading double quote is refused")
        << Standard << u"\"Loot"_s << u"A key name cannot begin with a double quote (\")."_s
        << QByteArray() << u"change"_s;
    // Key 4 already has a quoted caption with a comma in it. Renaming key 1 rewrites the section,
    // and that caption has to come back with its quotes, even though neither the comma nor a
    // leading quote could be typed in the dialog.
    QTest::newRow("a hand-quoted caption with a comma survives")
        << directories + "[User Keys]\r\n4,\"a, b\"\r\n\r\n"
        << u"Loot"_s << QString() << directories + keys("Loot", "\"a, b\"") << u"change"_s;
    // The section goes after [Ports]; the test checks the end of the file.
    QTest::newRow("a missing section is added")
        << directories << u"Loot"_s << QString() << directories + ports << u"change"_s;
    // "User &3" is the caption of key 2. Pressing Enter must give that name to key 1 and not take
    // it as a choice of key 2 from the list.
    QTest::newRow("Enter presses Change Key, even for the name of another key")
        << Standard << u"User &3"_s << QString()
        << directories + "[Characters]\r\n\r\n" + keys("User &3", "User &5") << u"enter"_s;
}

void TestForm6::changeKey() {
    QFETCH(QByteArray, sections);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QByteArray, fileAfter);
    QFETCH(QString, press);

    MacroSession s(sections);
    const QByteArray before = readFile(u"TAVOLIN.INI"_s);
    Form6* form = s.openDialog();
    QStringList seen;
    act(s, u"pick:1"_s, seen);
    act(s, u"keyname:"_s + name, seen);
    act(s, press, seen);
    // A refused name changes nothing: the key, the list and the file stay as they were. Change Key
    // remains enabled, so the player can correct the text and try again.
    if (!message.isEmpty()) {
        QCOMPARE(answer(QMessageBox::Ok), message);
        QCOMPARE(s.window->Command14[1]->text(), u"User &2"_s);
        QCOMPARE(form->Combo1->itemText(1), u"User &2"_s);
        QVERIFY(form->Command3->isEnabled());
        QCOMPARE(readFile(u"TAVOLIN.INI"_s), before);
        return;
    }
    QVERIFY(!visibleBox());
    // Record is the default button until a name is typed, so this shows that Enter did not start a
    // recording.
    QCOMPARE(s.window->session().macros().recorder().RecordingKey(), -1);
    QCOMPARE(s.window->Command14[1]->text(), name);
    QCOMPARE(form->Combo1->itemText(1), name);
    QCOMPARE(form->Combo1->currentIndex(), 1);
    QVERIFY(!form->Command3->isEnabled());
    QVERIFY(form->Command2->isEnabled() && form->Command2->isDefault());
    const QByteArray after = readFile(u"TAVOLIN.INI"_s);
    // Only the beginning is compared, because [Ports] follows with a device path that differs from
    // run to run.
    QVERIFY2(after.startsWith(fileAfter), after.constData());
    if (!sections.contains("[User Keys]")) {
        QVERIFY(
            after.endsWith("\r\n\r\n[User Keys]\r\n0,User &1\r\n1,Loot\r\n2,User &3\r\n3,User "
                           "&4\r\n4,User &5\r\n5,User &6\r\n6,User &7\r\n7,User &8\r\n8,User "
                           "&9\r\n\r\n"));
    }
}

void TestForm6::keyNamesInTenMegabytesOfJunk() {
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator random(10);
    QByteArray junk(10 * 1024 * 1024, Qt::Uninitialized);
    for (char& byte : junk) {
        byte = static_cast<char>(random.bounded(256));
    }
    // The junk stands after the known sections and before [Ports], which MacroSession adds at the
    // end. The session becomes ready only if the port is still found behind ten megabytes of it.
    MacroSession s(Standard + junk + "\r\n");
    QCOMPARE(s.window->session().sessionState(), SessionState::SessionReady);
    QCOMPARE(s.window->Command14[1]->text(), u"User &2"_s);
    Form6* form = s.openDialog();
    QStringList seen;
    for (const QString& step : {u"pick:1"_s, u"keyname:Loot"_s, u"change"_s}) {
        act(s, step, seen);
    }
    QVERIFY(!visibleBox());
    QCOMPARE(form->Combo1->itemText(1), u"Loot"_s);

    // Every line of the junk is kept, each now ended by CR LF.
    QByteArray junkLines;
    // Builds the text expected after saving. CR, LF and the pair CR LF each count as one line end
    // and become CR LF, so "a\nb\rc" turns into "a\r\nb\r\nc". The comparison added to `i` is 1
    // for a pair and steps over its LF, which would otherwise count as a second line end.
    for (qsizetype i = 0; i < junk.size(); ++i) {
        if (junk[i] == '\r' || junk[i] == '\n') {
            junkLines += "\r\n";
            i += junk[i] == '\r' && i + 1 < junk.size() && junk[i + 1] == '\n';
        } else {
            junkLines += junk[i];
        }
    }
    const QByteArray after = readFile(u"TAVOLIN.INI"_s);
    const QByteArray userKeys =
        "[User Keys]\r\n0,User &1\r\n1,Loot\r\n2,User &3\r\n3,User &4\r\n4,User &5\r\n"
        "5,User &6\r\n6,User &7\r\n7,User &8\r\n8,User &9\r\n\r\n";
    const QByteArray sections = Standard.first(Standard.indexOf("[User Keys]")) + userKeys;
    QVERIFY(after.startsWith(sections));
    QVERIFY(after.sliced(sections.size()).startsWith(junkLines));
}

void TestForm6::keyNamesOnABadDiskKeepTheOldFile_data() {
    QTest::addColumn<bool>("full");  // else read-only
    QTest::addColumn<QString>("message");
    QTest::newRow("full disk") << true << u"Error Writing Settings File: No space left on device"_s;
    QTest::newRow("read-only disk") << false << u"Error Opening Output File"_s;
}

void TestForm6::keyNamesOnABadDiskKeepTheOldFile() {
    QFETCH(bool, full);
    QFETCH(QString, message);
    SmallDisk disk;
    if (!disk.isValid()) {
        QSKIP(qPrintable(disk.whyNot()));
    }
    MacroSession s;
    // The settings file is on the bad disk, where the player's link from the working directory
    // leads.
    const QByteArray before = readFile(u"TAVOLIN.INI"_s);
    QVERIFY(writeFile(disk.filePath(u"TAVOLIN.INI"_s), before));
    // The window has already read its settings, so changing the file for a link affects only the
    // save. The copy has to be on the disk before the disk is filled or made read-only.
    QVERIFY(QFile::remove(u"TAVOLIN.INI"_s));
    QVERIFY(QFile::link(disk.filePath(u"TAVOLIN.INI"_s), u"TAVOLIN.INI"_s));
    QVERIFY(full ? disk.fill() : disk.makeReadOnly());

    Form6* form = s.openDialog();
    QStringList seen;
    for (const QString& step : {u"pick:1"_s, u"keyname:Loot"_s, u"change"_s, u"dismiss"_s}) {
        act(s, step, seen);
    }
    // One message for the failed save, and nothing else. The checks below show that the old file
    // keeps its content and that no TAVOLIN.TMP is left beside it.
    QCOMPARE(seen, QStringList{message});
    QVERIFY(!visibleBox());
    QCOMPARE(readFile(disk.filePath(u"TAVOLIN.INI"_s)), before);
    QVERIFY(!QFileInfo::exists(disk.filePath(u"TAVOLIN.TMP"_s)));
    // The new name stays on the key, and the dialog goes on working.
    QCOMPARE(s.window->Command14[1]->text(), u"Loot"_s);
    QVERIFY(form->Command2->isEnabled());
    act(s, u"quit"_s, seen);
}

void TestForm6::recordingOntoAFullDiskStopsOnce() {
    SmallDisk disk;
    if (!disk.isValid()) {
        QSKIP(qPrintable(disk.whyNot()));
    }
    const QByteArray other = "say hello\r\n";
    QVERIFY(writeFile(disk.filePath(u"Macro2.CMD"_s), other));
    // ProgramPath decides where the macro files lie, so pointing it at the small disk puts the
    // recording there while the settings stay in the working directory.
    MacroSession s("[Directories]\r\nProgramPath=" + QFile::encodeName(disk.path()) +
                   "\r\nPicturePath=\r\n\r\n[User Keys]\r\n\r\n");
    QStringList seen;
    for (const QString& step : {u"F4"_s, u"record"_s}) {
        act(s, step, seen);
    }
    // The recording has to be running before the disk is filled. Filled earlier, the disk could
    // already fail the opening of the file, and not the writing of a line, which is the case
    // tested here.
    QTRY_COMPARE(s.window->session().macros().recorder().RecordingKey(), 0);
    QVERIFY(disk.fill());
    for (const QString& step : {u"send:look"_s, u"dismiss"_s, u"send:north"_s, u"send:east"_s}) {
        act(s, step, seen);
    }
    // Three commands are typed but one message appears: the first failed line ends the recording,
    // so the later ones are no longer written anywhere.
    QCOMPARE(seen, QStringList{u"Error writing file "_s + disk.filePath(u"Macro1.CMD"_s) +
                               u"\nNo space left on device\nThe recording has stopped."_s});
    QVERIFY(!visibleBox());
    QCOMPARE(s.window->session().macros().recorder().RecordingKey(), -1);
    // Every command still went out; the other macro is as it was.
    QCOMPARE(s.line.readAtLeast(17), QByteArray("look\rnorth\reast\r"));
    QCOMPARE(readFile(disk.filePath(u"Macro2.CMD"_s)), other);
    QCOMPARE(readFile(disk.filePath(u"Macro1.CMD"_s)), QByteArray());
}

void TestForm6::recordingRefusesAnotherUsersLinkOrFile_data() {
    // At "Macro1.CMD", in a folder anyone may write to: "link" to the user's file ".bashrc",
    // "dangling link" to where ".profile" would be, or "file" of mode 0666.
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("otherUser");   // else the user made it
    QTest::addColumn<QString>("refusal");  // after "Error opening file Macro1.CMD\n"; empty: none

    const QString link =
        u"Macro1.CMD is a link that another user made; Tavolin does not write through it."_s;
    QTest::newRow("another user's link to the user's file") << u"link"_s << true << link;
    QTest::newRow("another user's link to where no file is") << u"dangling link"_s << true << link;
    QTest::newRow("another user's file open to all")
        << u"file"_s << true
        << u"Macro1.CMD belongs to another user; Tavolin writes only to files of your own."_s;
    QTest::newRow("the user's own link: recorded at its target") << u"link"_s << false << QString();
}

void TestForm6::recordingRefusesAnotherUsersLinkOrFile() {
    QFETCH(QString, planted);
    QFETCH(bool, otherUser);
    QFETCH(QString, refusal);
    // Giving a file to another user takes root's rights, so these rows are skipped for anyone
    // else. The row with the user's own link still runs.
    if (otherUser && ::geteuid() != 0) {
        QSKIP("Only root can make a link or a file that another user owns.");
    }
    MacroSession s;
    // Makes the working directory one that anybody may write to, as a folder shared between users
    // would be.
    QCOMPARE(::chmod(".", 0777), 0);
    QTemporaryDir home;
    const QString bashrc = home.filePath(u".bashrc"_s);
    const QString profile = home.filePath(u".profile"_s);
    const QByteArray rc = "alias ll='ls -l'\n";
    QVERIFY(writeFile(bashrc, rc));
    const QByteArray plantedText = "say I was here\r\n";
    if (planted == u"file"_s) {
        QVERIFY(writeFile(u"Macro1.CMD"_s, plantedText));
        QCOMPARE(::chmod("Macro1.CMD", 0666), 0);
    } else {
        QVERIFY(QFile::link(planted == u"link"_s ? bashrc : profile, u"Macro1.CMD"_s));
    }
    if (otherUser) {
        constexpr uid_t nobody = 65534;
        // lchown changes the owner of the link itself. chown would follow it and change the
        // target, or fail where the target does not exist.
        QCOMPARE(::lchown("Macro1.CMD", nobody, nobody), 0);
    }

    QStringList seen;
    act(s, u"F4"_s, seen);
    act(s, u"record"_s, seen);
    // A link that leads nowhere counts as no existing file, so no question about overwriting
    // appears and there is nothing to answer.
    if (planted != u"dangling link"_s) {
        act(s, u"ok"_s, seen);
    }
    if (!refusal.isEmpty()) {
        act(s, u"dismiss"_s, seen);
        // The refusal is the last message, not always the only one, since the question about
        // overwriting may come before it.
        QCOMPARE(seen.last(), u"Error opening file Macro1.CMD\n"_s + refusal);
        QCOMPARE(s.window->session().macros().recorder().RecordingKey(), -1);
        QCOMPARE(dialogState(s), u"0:&Record"_s);
        act(s, u"quit"_s, seen);
    }
    // Whether the recording was refused or not, the command has to reach the game.
    act(s, u"send:look"_s, seen);
    QCOMPARE(s.line.readAtLeast(5), QByteArray("look\r"));
    QVERIFY(!visibleBox());
    if (refusal.isEmpty()) {
        // The text lands in the target and the link is still a link, so recording writes through
        // it and does not put a new file in its place.
        QCOMPARE(readFile(bashrc), QByteArray("look\r\n"));
        QCOMPARE(QFileInfo(u"Macro1.CMD"_s).symLinkTarget(), bashrc);
        return;
    }
    QCOMPARE(readFile(bashrc), rc);
    QVERIFY(!QFileInfo::exists(profile));
    if (planted == u"file"_s) {
        QCOMPARE(readFile(u"Macro1.CMD"_s), plantedText);
    }
}

void TestForm6::newMacroFileIsTheUsersAlone() {
    MacroSession s;
    QVERIFY(writeFile(u"Macro2.CMD"_s, "say hi\r\n"));
    QCOMPARE(::chmod("Macro2.CMD", 0640), 0);
    // With this mask a file created in the usual way would be readable by all, as 0644. The
    // expected 0600 for the new macro therefore has to be asked for by the program, while the file
    // that was there before keeps its 0640 when recorded over.
    const mode_t oldMask = ::umask(022);
    QStringList seen;
    for (const QString& step : {u"F4"_s, u"record"_s, u"send:look"_s, u"F4"_s, u"record"_s,
                                u"pick:1"_s, u"record"_s, u"ok"_s, u"send:north"_s}) {
        act(s, step, seen);
    }
    ::umask(oldMask);
    QCOMPARE(readFile(u"Macro1.CMD"_s), QByteArray("look\r\n"));
    QCOMPARE(readFile(u"Macro2.CMD"_s), QByteArray("north\r\n"));
    QCOMPARE(modeOf("Macro1.CMD"), 0600);
    QCOMPARE(modeOf("Macro2.CMD"), 0640);
}

void TestForm6::closedPortRecordsNothing() {
    MacroSession s;
    QStringList seen;
    for (const QString& step : {u"F4"_s, u"record"_s, u"send:look"_s}) {
        act(s, step, seen);
    }
    // Waits until the command is out before the line is cut, so that "look" surely belongs to the
    // time when the port was open.
    QCOMPARE(s.line.readAtLeast(5), QByteArray("look\r"));
    // The line fails and closes; what is typed then is neither sent nor recorded.
    s.line.hangUp();
    // Compares the first line of the message only; what follows it is left open by this test.
    QCOMPARE(answer(QMessageBox::Ok).section(u'\n', 0, 0),
             u"The serial line failed and was closed:"_s);
    act(s, u"send:north"_s, seen);
    // The input line is emptied as usual, but "north" is not recorded. The recording itself stays
    // on for key 0, so losing the port does not end it.
    QVERIFY(s.window->Text1->toPlainText().isEmpty());
    QCOMPARE(readFile(u"Macro1.CMD"_s), QByteArray("look\r\n"));
    QCOMPARE(s.window->session().macros().recorder().RecordingKey(), 0);
}

void TestForm6::exitKeepsWhatWasRecorded() {
    MacroSession s;
    QStringList seen;
    for (const QString& step : {u"F4"_s, u"pick:5"_s, u"record"_s, u"send:look"_s}) {
        act(s, step, seen);
    }
    // Leaving the program has to end the recording without Stop being pressed. The window object
    // outlives the exit here, so its recorder can still be asked.
    s.window->FileExit->trigger();
    QCOMPARE(s.window->session().macros().recorder().RecordingKey(), -1);
    QCOMPARE(readFile(u"Macro6.CMD"_s), QByteArray("look\r\n"));
}

void TestForm6::editStartsTheEditor() {
    QTemporaryDir scripts;
    const QString arguments = scripts.filePath(u"arguments"_s);
    const QString editor = scripts.filePath(u"my editor"_s);
    QVERIFY(writeFile(editor, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" +
                                  QFile::encodeName(arguments) + "'\n"));
    QVERIFY(QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A directory whose name a shell would take apart.
    const QByteArray macros = "my macros; $(touch pwned) 'q'";
    // ProgramPath holds spaces, a semicolon, a command substitution and quotes. If a shell ever
    // read it, a file named "pwned" would appear, and its absence is checked at the end.
    MacroSession s("[Directories]\r\nProgramPath=" + macros +
                   "\r\nPicturePath=\r\n\r\n[Programs]\r\n" +
                   "Editor=" + QFile::encodeName(editor) + "\r\n\r\n");
    QVERIFY(QDir().mkdir(QString::fromUtf8(macros)));
    Form6* form = s.openDialog();
    QStringList seen;
    act(s, u"pick:6"_s, seen);
    click(form->Command1);
    QTRY_VERIFY(QFile::exists(arguments));
    // The shell creates the output file before printf fills it, so the file's existence alone does
    // not mean that its content is there.
    QTRY_VERIFY(readFile(arguments).endsWith("\n"));
    // The setting is a relative path, but the editor has to receive an absolute one.
    const QString expected = QDir::current().filePath(QString::fromUtf8(macros) + u"/Macro7.CMD"_s);
    QCOMPARE(QString::fromUtf8(readFile(arguments)), u"1\n"_s + expected + u'\n');
    QVERIFY(!QFile::exists(u"pwned"_s));
    QVERIFY(!visibleBox());
    QVERIFY(form->isVisible());
}

void TestForm6::editWithoutAnEditorSaysSo() {
    MacroSession s(Standard + "[Programs]\r\nEditor=/nonexistent/editor\r\n\r\n");
    Form6* form = s.openDialog();
    click(form->Command1);
    // The message names the setting and its section, so the player can tell from it where to
    // change the editor.
    QCOMPARE(answer(QMessageBox::Ok),
             u"The editor /nonexistent/editor (Editor= in the [Programs] section of TAVOLIN.INI) "
             u"could not be started for "_s +
                 QDir::current().filePath(u"Macro1.CMD"_s) + u'.');
}

void TestForm6::bigMacros_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("sent");  // null: as many lines as the file holds

    QByteArray lines;
    QByteArray sentLines;
    // Builds the file and the expected bytes side by side: the same lines, ended by CR LF in the
    // file and by a single CR on the serial line.
    for (int i = 0; i < 1'000'000; ++i) {
        const QByteArray line = "say line " + QByteArray::number(i);
        lines += line + "\r\n";
        sentLines += line + "\r";
    }
    QTest::newRow("1,000,000 lines") << lines << sentLines;
    // Cut to the longest line the program sends, the rest of it dropped.
    const QByteArray megabyte(1024 * 1024, 'm');
    // The four characters of "say " count towards the limit, so MaxLength - 4 of the m's are sent.
    // The "look" behind it shows that the rest of the long line is dropped and not sent as a
    // further command.
    QTest::newRow("a line of 1 MB")
        << "say " + megabyte + "\r\nlook"
        << "say " + megabyte.first(MacroLines::MaxLength - 4) + "\rlook\r";
    QRandomGenerator random(11);
    QByteArray binary(512 * 1024, Qt::Uninitialized);
    for (char& byte : binary) {
        byte = char(random.bounded(256));
    }
    // The null array tells the test to count lines instead of comparing bytes. It has to be null
    // and not merely empty, because the test asks isNull.
    QTest::newRow("binary") << binary << QByteArray();
}

void TestForm6::bigMacros() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, sent);
    MacroSession s;
    QVERIFY(writeFile(u"Macro1.CMD"_s, content));
    // Counts turns of the event loop: the window keeps working while the macro plays.
    int turns = 0;
    QTimer turn;
    turn.setInterval(0);
    // A timer with interval 0 fires once for each turn of the event loop. Adding the bool counts
    // only the turns taken while the macro plays.
    connect(&turn, &QTimer::timeout, [&] { turns += s.window->macroPlayer().isPlaying(); });
    turn.start();
    click(s.window->Command14[0]);
    // Still playing right after the click, so the click returns before the macro is done.
    QVERIFY(s.window->macroPlayer().isPlaying());
    if (sent.isNull()) {
        // One carriage return ends each line, whatever the bytes.
        const qsizetype lineCount =
            QString::fromLatin1(content).split(QRegularExpression(u"\r\n|\r|\n"_s)).size();
        qsizetype returns = 0;
        QByteArray got;
        QDeadlineTimer deadline(30000);
        // The deadline ends the loop if carriage returns go missing, so the comparison below
        // reports the shortfall instead of the test hanging.
        while (returns < lineCount && !deadline.hasExpired()) {
            got = s.line.readAtLeast(1, 100);
            returns += got.count('\r');
        }
        QCOMPARE(returns, lineCount);
    } else {
        QCOMPARE(s.line.readAtLeast(sent.size(), 120'000), sent);
    }
    QTRY_VERIFY(!s.window->macroPlayer().isPlaying());
    QCOMPARE(s.line.readAtLeast(1, 100), QByteArray());
    // If the player sent all its lines in one go, the timer would hardly fire and the window would
    // freeze meanwhile. Ten turns is a low bar that still tells the two apart.
    QVERIFY2(turns >= 10, qPrintable(QString::number(turns)));
}

// These tests need widgets, focus and key presses, so they run with a full QApplication.
QTEST_MAIN(TestForm6)
#include "tst_form6.moc"
