/*
 * Works the window that lists the phonebook's worlds, and the dialog that adds or edits one,
 * through simulated clicks and keys, then checks the table, TAVOLIN.INI and the session's signals.
 * Each test builds its own WindowSession; those about the window reach it through openWorlds().
 * The helpers that wait for a window return null when none appears, so a test verifies the pointer
 * before using it. Dialing has two outcomes the tests tell apart: a call made in this window, or
 * newSessionWanted with the world's number.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>

#include "local_server.h"
#include "modem/worlds_window.h"
#include "modem_calls.h"
#include "player_actions.h"
#include "session_fixture.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

// Both whole-file comparisons put this before the phonebook, so section order, blank lines and
// CRLF line ends must match byte for byte.
const QByteArray SettingsStart =
    "[Directories]\r\nProgramPath=\r\nPicturePath=\r\n\r\n"
    "[Characters]\r\n\r\n[User Keys]\r\n\r\n[Ports]\r\nCOM2=modem\r\n\r\n"_ba;

// Opens Game > Worlds with real clicks on the menu.
WorldsWindow* openWorlds(Form1& window) {
    // Failures come back as null because QVERIFY returns without a value and so cannot stand in a
    // function that returns one.
    if (!popUpMenu(window, window.Game)) {
        return nullptr;
    }
    chooseFromMenu(window.Game, window.GameWorlds);
    if (!QTest::qWaitFor(
            [&] { return window.worldsWindow() && window.worldsWindow()->isVisible(); })) {
        return nullptr;
    }
    return window.worldsWindow();
}

// Clicks the cell of `row` in the worlds' table, choosing its world.
void chooseRow(WorldsWindow& worlds, int row) {
    activate(&worlds);
    QTableWidget* table = worlds.Grid1;
    // visualRect() answers in the viewport's coordinates, so the click must go to the viewport and
    // not to the table. Column 1 holds the number.
    const QRect cell = table->visualRect(table->model()->index(row, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

WorldDialog* shownWorldDialog() {
    WorldDialog* dialog = nullptr;
    return QTest::qWaitFor([&] { return (dialog = visibleWindow<WorldDialog>()) != nullptr; })
               ? dialog
               : nullptr;
}

QStringList rowTexts(const WorldsWindow& worlds, int row) {
    QStringList texts;
    // Every cell needs an item, empty ones too, since item() returns null for a cell without one.
    for (int column = 0; column < worlds.Grid1->columnCount(); ++column) {
        texts << worlds.Grid1->item(row, column)->text();
    }
    return texts;
}

}  // namespace

class TestWorldsWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void addEditAndDial();
    void removeAsksFirst();
    void dialWithoutTheModemWantsANewSession();
    void openWorldsAskedAfterTheStartUpPortDialog_data();
    void openWorldsAskedAfterTheStartUpPortDialog();
    void everyControlIsNamed();
};

// One world is added, edited and dialed in turn; each step needs the state the one before it left.
void TestWorldsWindow::addEditAndDial() {
    LocalServer server;
    WindowSession s("modem");
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    WorldsWindow* worlds = openWorlds(w);
    QVERIFY(worlds);
    QCOMPARE(worlds->Grid1->rowCount(), 0);
    QVERIFY(!worlds->Command4->isEnabled());

    click(worlds->Command1);
    WorldDialog* dialog = shownWorldDialog();
    QVERIFY(dialog);
    typeInto(dialog->Text1, u"Local"_s);
    typeInto(dialog->Text2, u"555-4242"_s);
    typeInto(dialog->Text3, u"127.0.0.1:"_s);
    click(dialog->Command1);
    // Refused: the dialog stays with the reason.
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->Label1->text().startsWith(u"The address \"127.0.0.1:\" is not one"_s));
    // Only the address is typed again, so the row compared below also shows that name and number
    // outlived the refusal.
    typeInto(dialog->Text3, QString::fromLatin1(server.address()));
    click(dialog->Command1);
    QTRY_VERIFY(!visibleWindow<WorldDialog>());
    QCOMPARE(worlds->Grid1->rowCount(), 1);
    QCOMPARE(rowTexts(*worlds, 0),
             (QStringList{u"Local"_s, u"555-4242"_s, QString::fromLatin1(server.address()), u""_s,
                          u""_s, u""_s, u"Yes"_s, u""_s}));

    chooseRow(*worlds, 0);
    QVERIFY(worlds->Command2->isEnabled());
    click(worlds->Command2);
    dialog = shownWorldDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->Text2->text(), u"555-4242"_s);
    typeInto(dialog->Text1, u"Local Muck"_s);
    // The row and the file below show these two choices: column 5 turns to Yes with Reconnect=1,
    // and [Charsets] gains utf-8 under the same number.
    click(dialog->Check2);
    pick(dialog->Combo1, 1);
    pressKey(dialog, u"Return"_s);
    QTRY_VERIFY(!visibleWindow<WorldDialog>());
    QCOMPARE(rowTexts(*worlds, 0)[0], u"Local Muck"_s);
    QCOMPARE(rowTexts(*worlds, 0)[5], u"Yes"_s);
    QCOMPARE(readFile(u"TAVOLIN.INI"_s),
             SettingsStart + "[Phonebook]\r\n555-4242=" + server.address() +
                 ",Reconnect=1,Name=Local Muck\r\n\r\n[Charsets]\r\n555-4242=utf-8\r\n\r\n");

    // No call is up: the world is dialed here, by the number it was given a moment ago.
    QSignalSpy wanted(&w, &Form1::newSessionWanted);
    chooseRow(*worlds, 0);
    click(worlds->Command4);
    QVERIFY(server.waitForClient());
    QTRY_VERIFY(s.shownText().endsWith(u"\nCONNECT 9600\n"_s));
    QCOMPARE(wanted.count(), 0);

    // With the call up, Dial asks for another window.
    chooseRow(*worlds, 0);
    click(worlds->Command4);
    // The count is read without waiting, so the signal must have come by the time click() returns.
    QCOMPARE(wanted.count(), 1);
    QCOMPARE(wanted.at(0).at(0).toString(), u"555-4242"_s);
    QCOMPARE(server.connections(), 1);
}

// The phonebook holds a comment line and an entry with spaces around its equals sign, as removal
// has to leave both alone.
void TestWorldsWindow::removeAsksFirst() {
    WindowSession s("modem",
                    "[Phonebook]\r\n; mine\r\n5551=a.example.org:1,Name=A\r\n"
                    "5552 = b.example.org:2\r\n\r\n");
    Form1& w = *s.window;
    QVERIFY(openModem(s));
    WorldsWindow* worlds = openWorlds(w);
    QVERIFY(worlds);
    QCOMPARE(worlds->Grid1->rowCount(), 2);

    chooseRow(*worlds, 0);
    click(worlds->Command3);
    QCOMPARE(answer(QMessageBox::No), u"Remove A from the phonebook?"_s);
    QCOMPARE(worlds->Grid1->rowCount(), 2);

    chooseRow(*worlds, 0);
    click(worlds->Command3);
    QCOMPARE(answer(QMessageBox::Yes), u"Remove A from the phonebook?"_s);
    QCOMPARE(worlds->Grid1->rowCount(), 1);
    // The second entry moves up to row 0, its number without the space that stands before the
    // equals sign in the file.
    QCOMPARE(rowTexts(*worlds, 0)[1], u"5552"_s);
    QCOMPARE(readFile(u"TAVOLIN.INI"_s),
             SettingsStart + "[Phonebook]\r\n; mine\r\n5552 = b.example.org:2\r\n\r\n");
}

void TestWorldsWindow::dialWithoutTheModemWantsANewSession() {
    WindowSession s({}, "[Phonebook]\r\n5551=a.example.org:1\r\n\r\n");
    Form1& w = *s.window;
    s.openAtStartUp();
    WorldsWindow* worlds = openWorlds(w);
    QVERIFY(worlds);
    QSignalSpy wanted(&w, &Form1::newSessionWanted);
    chooseRow(*worlds, 0);
    click(worlds->Command4);
    QCOMPARE(wanted.count(), 1);
    QCOMPARE(wanted.at(0).at(0).toString(), u"5551"_s);
    // Nothing went to the serial line.
    s.line.write("x");
    // The x serves as a marker: once it has been taken, reading the line must still find no bytes
    // sent.
    s.line.waitUntilTaken();
    QCOMPARE(s.line.readAvailable(), QByteArray());
}

void TestWorldsWindow::openWorldsAskedAfterTheStartUpPortDialog_data() {
    QTest::addColumn<bool>("firstWindow");
    QTest::newRow("the program's first window") << true;
    QTest::newRow("a window opened later") << false;
}

// Asked for are 5551 and 5553, in phonebook order: the option counts in either case of letters and
// after other options, while Open=0 and no option at all ask for nothing.
void TestWorldsWindow::openWorldsAskedAfterTheStartUpPortDialog() {
    QFETCH(bool, firstWindow);
    WindowSession s("modem",
                    "[Phonebook]\r\n5551=a.example.org:1,Open=1\r\n5552=b.example.org:2\r\n"
                    "5553=c.example.org:3,Name=C,OPEN=1\r\n5554=d.example.org:4,Open=0\r\n\r\n");
    s.window->setOpensWorldsAtStartUp(firstWindow);
    QSignalSpy wanted(s.window.get(), &Form1::newSessionWanted);
    QVERIFY(s.dialog() && s.dialog()->isVisible());
    QCOMPARE(wanted.count(), 0);
    s.pressOk();
    QStringList numbers;
    for (const QList<QVariant>& arguments : wanted) {
        numbers << arguments.at(0).toString();
    }
    const QStringList expected = firstWindow ? QStringList{u"5551"_s, u"5553"_s} : QStringList();
    QCOMPARE(numbers, expected);

    // The port dialog of File > COM Settings asks for none.
    wanted.clear();
    s.window->session().shutDown();
    s.window->FileCOMSettings->trigger();
    QTRY_VERIFY(s.dialog() && s.dialog()->isVisible());
    s.pressOk();
    // The count stays 0 in both rows, so even the first window asks just once.
    QCOMPARE(wanted.count(), 0);
}

void TestWorldsWindow::everyControlIsNamed() {
    WindowSession s("modem", "[Phonebook]\r\n5551=a.example.org:1\r\n\r\n");
    QVERIFY(openModem(s));
    WorldsWindow* worlds = openWorlds(*s.window);
    QVERIFY(worlds);
    click(worlds->Command1);
    WorldDialog* dialog = shownWorldDialog();
    QVERIFY(dialog);
    for (QWidget* window : {static_cast<QWidget*>(worlds), static_cast<QWidget*>(dialog)}) {
        // Direct children only, so the table's inner viewport and scroll bars are not asked for
        // names.
        for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const auto* label = qobject_cast<QLabel*>(control);
            // A child that is a window, such as a dialog, is not a control here. A label with a
            // buddy names that other control; one without needs a name itself.
            if (control->isWindow() || (label != nullptr && label->buddy() != nullptr)) {
                continue;
            }
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        }
    }
    click(dialog->Command2);
}

QTEST_MAIN(TestWorldsWindow)
#include "tst_worlds_window.moc"
