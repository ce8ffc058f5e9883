/*
 * Tests what room lines do to the real main window: the picture window, its mark in the View menu,
 * the picture button, the caption and the room information box. A test builds a Ready, puts
 * bitmaps into its directory and sends lines of the form "[vyrt] #42 Town Square" through the
 * pseudo-terminal. receive() returns once the program has taken the bytes and refreshed its
 * output, so results of a room line are compared directly. Changes of focus and the destruction of
 * windows come through the event loop and are mostly waited for with the QTRY macros.
 */
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "player_actions.h"
#include "room/picture_window.h"
#include "session_fixture.h"
#include "test_files.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;

namespace {

// A ready session whose picture directory is a fresh temporary directory.
struct Ready : ReadySession {
    // The base class has already started and initialized the session when this runs, so the path
    // takes effect before the first room line but after start-up. `pictures` is a member and
    // therefore exists by the time the body reads it.
    Ready() { window->session().settings().setPicturePath(pictures.path() + QLatin1Char('/')); }

    // A bitmap named `name`; "name!junk" gives a megabyte of random bytes that begins as a
    // bitmap does.
    void addPicture(const QString& name) {
        if (name.endsWith(QLatin1String("!junk"))) {
            // The fixed seed gives the same bytes on each run, so a failure can be repeated.
            QRandomGenerator random(42);
            QByteArray junk(1024 * 1024, Qt::Uninitialized);
            for (char& byte : junk) {
                byte = static_cast<char>(random.bounded(256));
            }
            // Overwrites two bytes in place, which keeps the size at 1 MiB. Cutting the 5
            // characters of "!junk" then turns "42.BMP!junk" into the file name "42.BMP".
            junk.replace(0, 2, "BM");
            QVERIFY(writeFile(pictures.filePath(name.chopped(5)), junk));
            return;
        }
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(pictures.filePath(name), "BMP"));
    }

    Form3* picture() const { return window->pictureWindow(); }
    bool checked() const { return window->ViewPicture->isChecked(); }
    bool buttonEnabled() const { return window->Command13[4]->isEnabled(); }

    QTemporaryDir pictures;
};

}  // namespace

class TestRoomSession : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function, and again for each data row.
    void init() { failOnUnexpectedWarnings(); }
    void roomLines_data();
    void roomLines();
    void viewPictureBeforeAnyRoomAndAgain();
    void enterOrEscClosesThePicture_data();
    void enterOrEscClosesThePicture();
    void pictureButtonLeavesTheFocusInThePicture();
    void anotherWindowTakingTheFocusRemovesTheMark();
    void roomInfo_data();
    void roomInfo();
    void captionSetOnlyWhenItChanges();
    void captionWithoutControlsThatReorder();
};

void TestRoomSession::roomLines_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("rooms");  // room names after "[vyrt] #"
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("buttonEnabled");
    QTest::addColumn<QString>("label");

    const QString bmp42 = QStringLiteral("42.BMP");
    // 32756 letters. With the 11 characters of "[vyrt] #42 " in front, the line comes to 32767
    // characters before its line end, one short of 32 KiB.
    const QString longName(32 * 1024 - 12, QLatin1Char('n'));
    QTest::newRow("room with a picture")
        << QStringList{bmp42} << QStringList{QStringLiteral("42 Town Square")} << true << true
        << true << QStringLiteral("Town Square");
    QTest::newRow("room without a picture")
        << QStringList() << QStringList{QStringLiteral("43 Attic")} << false << false << false
        << QString();
    // The one row where `shown` and `buttonEnabled` differ: room 42 brought the window up, and
    // room 43 empties it and disables the button but leaves it open and marked.
    QTest::newRow("on to a room without a picture")
        << QStringList{bmp42}
        << QStringList{QStringLiteral("42 Town Square"), QStringLiteral("43 Attic")} << true << true
        << false << QString();
    // The other rows write the extension in capitals; both spellings have to be found, also where
    // file names are case-sensitive.
    QTest::newRow("picture named in lower case")
        << QStringList{QStringLiteral("42.bmp")} << QStringList{QStringLiteral("42 Town Square")}
        << true << true << true << QStringLiteral("Town Square");
    QTest::newRow("room name with markup")
        << QStringList{bmp42} << QStringList{QStringLiteral("42 <b>Hall</b> <a href=x>go</a>")}
        << true << true << true << QStringLiteral("<b>Hall</b> <a href=x>go</a>");
    const QString longMarkup =
        QStringLiteral("<img src='/etc/hosts'><a href=x>") + QString(200, QLatin1Char('n'));
    QTest::newRow("long room name with markup")
        << QStringList{bmp42} << QStringList{QStringLiteral("42 ") + longMarkup} << true << true
        << true << longMarkup;
    QTest::newRow("32 KiB room name")
        << QStringList{bmp42} << QStringList{QStringLiteral("42 ") + longName} << true << true
        << true << longName;
    // The file exists but cannot be read as a picture, which must end just as a missing file does.
    QTest::newRow("binary junk under the picture's name")
        << QStringList{QStringLiteral("42.BMP!junk")} << QStringList{QStringLiteral("42 Cellar")}
        << false << false << false << QString();
    // Forty nines do not fit a 64-bit integer, whose largest value has 19 digits. The line still
    // counts as a room line, since the caption is expected to end in "Vault".
    QTest::newRow("40-digit room number")
        << QStringList{bmp42}
        << QStringList{QString(40, QLatin1Char('9')) + QStringLiteral(" Vault")} << false << false
        << false << QString();
}

void TestRoomSession::roomLines() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, rooms);
    QFETCH(bool, shown);
    QFETCH(bool, checked);
    QFETCH(bool, buttonEnabled);
    QFETCH(QString, label);

    Ready s;
    for (const QString& file : files) {
        s.addPicture(file);
    }
    for (const QString& room : rooms) {
        s.receive("[vyrt] #" + room.toLatin1() + "\r\n");
    }
    // The window object has to exist even in the rows where it stays hidden.
    QVERIFY(s.picture());
    QCOMPARE(s.picture()->isVisible(), shown);
    QCOMPARE(s.checked(), checked);
    QCOMPARE(s.buttonEnabled(), buttonEnabled);
    // A name too long for the label is shown shortened, and told whole.
    const QLabel* roomName = s.picture()->Label1;
    QCOMPARE(roomName->toolTip().isEmpty() ? roomName->text() : roomName->toolTip(), label);
    // Qt renders tool tip text that looks like markup as rich text, so the tip as displayed is
    // compared too, not just the stored property.
    if (!roomName->toolTip().isEmpty()) {
        QCOMPARE(shownToolTip(s.picture()->Label1), label);
    }
    QCOMPARE(s.picture()->Label1->textFormat(), Qt::PlainText);
    QCOMPARE(s.picture()->Image1->pixmap().isNull(), !buttonEnabled);
    // Takes what follows the first space of the last room: "42 Town Square" gives "Town Square".
    // Later spaces belong to the name.
    const QString name = rooms.last().mid(rooms.last().indexOf(QLatin1Char(' ')) + 1);
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Tavolin 0.9.2 - ") + name);
    // The picture comes up beside the main window, which keeps the keyboard.
    QCOMPARE(QApplication::activeWindow(), s.window.get());
    QCOMPARE(QApplication::focusWidget(), s.window->Text1);
    // A window that stayed up for a room without a picture has nothing to scale, so that row skips
    // these checks.
    if (shown && buttonEnabled) {
        QVERIFY(s.picture()->Image1->hasScaledContents());
        QCOMPARE(s.picture()->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    }
    // Room lines are consumed by the program and must leave no text in the output box.
    QCOMPARE(s.shownText(), QString());
}

void TestRoomSession::viewPictureBeforeAnyRoomAndAgain() {
    Ready s;
    // Before the first room line there is no number to build the file name from, and the picture
    // looked for is named by its extension alone.
    s.addPicture(QStringLiteral(".BMP"));
    QVERIFY(popUpMenu(*s.window, s.window->View));
    QTest::keyClick(s.window->View, Qt::Key_C);  // Pi&cture
    QTRY_VERIFY(s.picture() && s.picture()->isVisible());
    QVERIFY(s.checked());
    QVERIFY(s.buttonEnabled());
    QVERIFY(s.picture()->Label1->text().isEmpty());  // no room known yet

    // A QPointer becomes null when its object is destroyed, so the wait below ends at the window's
    // destruction, not at its mere hiding.
    QPointer<Form3> picture = s.picture();
    QVERIFY(popUpMenu(*s.window, s.window->View));
    chooseFromMenu(s.window->View, s.window->ViewPicture);
    QTRY_VERIFY(!picture);
    QVERIFY(!s.checked());
    QTRY_COMPARE(QApplication::focusWidget(), s.window->Text1);
}

void TestRoomSession::enterOrEscClosesThePicture_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Enter") << Qt::Key_Return;
    QTest::newRow("Esc") << Qt::Key_Escape;
}

void TestRoomSession::enterOrEscClosesThePicture() {
    QFETCH(Qt::Key, key);
    Ready s;
    s.addPicture(QStringLiteral("42.BMP"));
    s.receive("[vyrt] #42 Town Square\r\n");
    QPointer<Form3> picture = s.picture();
    // A room line shows the picture without giving it the focus, so it must be activated before it
    // can receive keys.
    activate(picture);  // the player clicks into it
    // If no widget has the focus, the key goes to the picture window itself.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : picture.data(),
                    key);
    QTRY_VERIFY(!picture);
    QVERIFY(!s.checked());
    QTRY_COMPARE(QApplication::focusWidget(), s.window->Text1);
    // Closing the picture does not disable the button, because the room still has one.
    QVERIFY(s.buttonEnabled());
}

void TestRoomSession::pictureButtonLeavesTheFocusInThePicture() {
    Ready s;
    s.addPicture(QStringLiteral("42.BMP"));
    s.receive("[vyrt] #42 Town Square\r\n");
    QPointer<Form3> first = s.picture();
    // Closed first, so that the button has to bring up a new window rather than raise the old one.
    first->close();
    QTRY_VERIFY(!first);
    QTRY_COMPARE(QApplication::focusWidget(), s.window->Text1);

    QTest::mouseClick(s.window->Command13[4], Qt::LeftButton);
    QVERIFY(s.picture() && s.picture()->isVisible());
    QVERIFY(s.checked());
    // No further room line has arrived: the name comes from the one received before the window was
    // closed.
    QCOMPARE(s.picture()->Label1->text(), QStringLiteral("Town Square"));
    QTRY_COMPARE(QApplication::activeWindow(), s.picture());
}

void TestRoomSession::anotherWindowTakingTheFocusRemovesTheMark() {
    Ready s;
    s.addPicture(QStringLiteral("42.BMP"));
    s.receive("[vyrt] #42 Town Square\r\n");
    activate(s.picture());  // the player clicks into it, then back into the main window
    QVERIFY(s.checked());
    s.window->activateWindow();
    // The mark follows the focus, not visibility: it goes when the picture loses the focus, while
    // the window stays open.
    QTRY_VERIFY(!s.checked());
    QVERIFY(s.picture()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), s.window->Text1);
}

void TestRoomSession::roomInfo_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("text");

    QTest::newRow("before any room line")
        << QByteArray() << QStringLiteral("No information available\nfor this room.");
    QTest::newRow("in a room") << QByteArray("[vyrt] #1234 Town Square\r\n")
                               << QStringLiteral("Town Square\nDB Ref:  1234");
    // The tags must appear literally, which is why the test also requires the box's text format to
    // be plain.
    QTest::newRow("room name with markup")
        << QByteArray("[vyrt] #7 <a href=\"http://x\">Hall</a>\r\n")
        << QStringLiteral("<a href=\"http://x\">Hall</a>\nDB Ref:  7");
}

void TestRoomSession::roomInfo() {
    QFETCH(QByteArray, received);
    QFETCH(QString, text);

    Ready s;
    // The row without bytes sends nothing, so the session has seen no room line when the button is
    // pressed.
    if (!received.isEmpty()) {
        s.receive(received);
    }
    QTest::mouseClick(s.window->Command13[1], Qt::LeftButton);
    QMessageBox* box = s.messageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("ROOM INFO"));
    QCOMPARE(box->icon(), QMessageBox::Information);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->buttons().size(), 1);
    // The key below goes to whichever widget has the focus, so the box must be active first;
    // otherwise Return could land in the main window.
    QTRY_COMPARE(QApplication::activeWindow(), box);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!s.messageBox());
    QTRY_COMPARE(QApplication::focusWidget(), s.window->Text1);

    // View > "&Room Info" presses the same button.
    QVERIFY(popUpMenu(*s.window, s.window->View));
    chooseFromMenu(s.window->View, s.window->ViewRoomInfo);
    QTRY_VERIFY(s.messageBox());
    QCOMPARE(s.messageBox()->text(), text);
    s.messageBox()->accept();
}

// Every room line names the room again; the caption, an X property round trip on a desktop, is
// set only when its text changes.
void TestRoomSession::captionSetOnlyWhenItChanges() {
    struct TitleChanges : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            // Counts title changes only and returns false, so the window still handles the event
            // itself.
            count += event->type() == QEvent::WindowTitleChange ? 1 : 0;
            return false;
        }
        int count = 0;
    };
    Ready s;
    TitleChanges changes;
    // Installed after the session is ready, so titles set during start-up are not counted.
    s.window->installEventFilter(&changes);
    s.receive("[vyrt] #42 Town Square\r\n");
    QCOMPARE(changes.count, 1);
    // Covers repeats arriving together in one write as well as a repeat on its own.
    s.receive("[vyrt] #42 Town Square\r\n[vyrt] #42 Town Square\r\n");
    s.receive("[vyrt] #42 Town Square\r\n");
    QCOMPARE(changes.count, 1);
    // The caption holds the name without the number, so moving from #42 to #43 leaves its text the
    // same and the count at 1.
    s.receive("[vyrt] #43 Town Square\r\n");  // another room of the same name
    QCOMPARE(changes.count, 1);
    s.receive("[vyrt] #44 Attic\r\n");
    QCOMPARE(changes.count, 2);
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Tavolin 0.9.2 - Attic"));
}

// A room name's right-to-left override, isolate, marks, joiners and byte-order mark would turn
// the caption, the program's name with it, to read backwards: the caption shows the name without
// them.
void TestRoomSession::captionWithoutControlsThatReorder() {
    Ready s;
    // The controls stand before the name, between words, inside "Mirrors" and at the end, so
    // trimming the ends would not be enough. The ordinary spaces between the words have to
    // survive.
    s.receive(
        "[vyrt] #42 \xe2\x80\xae"
        "Hall\xef\xbb\xbf of \xe2\x81\xa7Mir\xe2\x80\x8drors\xe2\x80\x8f\xd8\x9c\r\n");
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Tavolin 0.9.2 - Hall of Mirrors"));
}

// These tests use real widgets and therefore need the full QApplication that this macro creates.
QTEST_MAIN(TestRoomSession)
#include "tst_room_session.moc"
