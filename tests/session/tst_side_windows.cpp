// The Player List and the picture beside the main window: one that opens on its own leaves the
// keyboard where the player is; one the player asks for, or goes to, takes it; and each opens
// where the player last moved it. The program runs on the offscreen platform, and again under
// a real X server and window manager (with_window_manager.sh), where xdotool types and clicks as
// the player does.
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "player_actions.h"
#include "players/player_list_window.h"
#include "room/picture_window.h"
#include "session_fixture.h"
#include "test_files.h"
#include "ui/twips.h"
#include "window_helpers.h"
#include "working_settings.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

bool underWindowManager() {
    return QGuiApplication::platformName() == u"xcb"_s;
}

void xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(u"xdotool"_s, arguments);
    QVERIFY2(tool.waitForFinished(), qPrintable(tool.errorString()));
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
             tool.readAllStandardError().constData());
}

QStringList pointerAt(QPoint global) {
    return {u"mousemove"_s, QString::number(global.x()), QString::number(global.y())};
}

// The widget that a key pressed now goes to.
QWidget* keyboardOwner() {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused : QApplication::activeWindow();
}

// Types `text` and Enter as a player does, each key going to whatever has the keyboard then.
void typeLine(const QString& text) {
    if (underWindowManager()) {
        xdotool({u"type"_s, text});
        xdotool({u"key"_s, u"Return"_s});
        return;
    }
    for (const QChar c : text) {
        QWidget* owner = keyboardOwner();
        QVERIFY(owner);
        QTest::keyClick(owner, c.toLatin1());
    }
    QWidget* owner = keyboardOwner();
    QVERIFY(owner);
    QTest::keyClick(owner, Qt::Key_Return);
}

// Presses `key`, called `name` by xdotool, where the keyboard is.
void pressKeyAsPlayer(Qt::Key key, const QString& name) {
    if (underWindowManager()) {
        xdotool({u"key"_s, name});
        return;
    }
    QWidget* owner = keyboardOwner();
    QVERIFY(owner);
    QTest::keyClick(owner, key);
}

// The player's click at `local` in `widget` (its middle when null): the window manager makes the
// window clicked into the active one.
void playerClick(QWidget* widget, QPoint local = {}) {
    const QPoint at = local.isNull() ? widget->rect().center() : local;
    if (underWindowManager()) {
        xdotool(pointerAt(widget->mapToGlobal(at)) << u"click"_s << u"1"_s);
        return;
    }
    // A menu that is open has the pointer and the keyboard already.
    if (widget->window()->windowType() != Qt::Popup) {
        activate(widget->window());
    }
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

// The player drags `window` by its title bar, `by` further; without a window manager, a move of
// the shown window stands for the drag.
void playerMove(QWidget* window, QPoint by) {
    if (!underWindowManager()) {
        window->move(window->pos() + by);
        return;
    }
    const QRect frame = window->frameGeometry();
    const QPoint grip(frame.center().x(), (frame.top() + window->geometry().top()) / 2);
    xdotool(pointerAt(grip) << u"mousedown"_s << u"1"_s);
    // A hand moves the pointer a little at a time, and the window manager follows each step.
    constexpr int Steps = 8;
    for (int step = 1; step <= Steps; ++step) {
        xdotool(pointerAt(grip + by * step / Steps));
    }
    xdotool({u"mouseup"_s, u"1"_s});
}

QByteArray settingsText() {
    return readFile(QStringLiteral("TAVOLIN.INI"));
}

QByteArray placeEntry(const char* key, QPoint place) {
    return QByteArray(key) + '=' + QByteArray::number(place.x()) + ',' +
           QByteArray::number(place.y()) + "\r\n";
}

const QByteArray WhoReply =
    "[on]\r\nPlayer Name      On For Idle\r\nZed 1:02 3m\r\nBob 0:10 1s\r\n"
    "2 players are connected.\r\n[off]\r\n";
const QByteArray RoomReply = "[on]\r\nThe players awake here are Ann, and Bob.\r\n[off]\r\n";
const QByteArray RoomWithPicture = "[vyrt] #42 Town Square\r\n";

enum class Side { PlayerList, Picture };

// A ready session whose picture directory holds the picture of room 42.
struct Sides : WindowSession {
    explicit Sides(const QByteArray& moreSettings = {}) : WindowSession({}, moreSettings) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.save(pictures.filePath(u"42.BMP"_s), "BMP");
        getReady();
    }

    void getReady() {
        makeReady();
        window->session().settings().setPicturePath(pictures.path() + u'/');
        focusInputLine();
    }

    // Ends the program and starts it again in the same directory.
    void restart() {
        window.reset();
        window = std::make_unique<Form1>(workingSettings());
        window->start();
        getReady();
    }

    Form4* list() const { return window->playerListWindow(); }
    Form3* picture() const { return window->pictureWindow(); }
    QWidget* side(Side which) const {
        return which == Side::PlayerList ? static_cast<QWidget*>(list()) : picture();
    }

    // The server's answer that brings `which` up on its own, and the window once it is drawn.
    QWidget* bringUp(Side which) {
        if (which == Side::PlayerList) {
            window->Command13[5]->click();
            line.readAtLeast(4);
            receive(WhoReply);
        } else {
            receive(RoomWithPicture);
        }
        QWidget* shown = side(which);
        [&] {
            QVERIFY(shown);
            QVERIFY(QTest::qWaitForWindowExposed(shown));
        }();
        return shown;
    }

    QByteArray written(qsizetype count) { return line.readAtLeast(count); }

    QTemporaryDir pictures;
};

QPoint designPlace(Side which) {
    return which == Side::PlayerList ? screenPlace(4005, 345) : screenPlace(90, 345);
}

const char* placeKey(Side which) {
    return which == Side::PlayerList ? "PlayerList" : "Picture";
}

}  // namespace

Q_DECLARE_METATYPE(Side)

class TestSideWindows : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void windowOnItsOwnLeavesTheKeyboard_data();
    void windowOnItsOwnLeavesTheKeyboard();
    void playerClicksIntoTheList();
    void playerClicksIntoThePicture();
    void pictureThePlayerAsksForTakesTheKeyboard_data();
    void pictureThePlayerAsksForTakesTheKeyboard();
    void opensWhereThePlayerMovedIt_data();
    void opensWhereThePlayerMovedIt();
    void rememberedPlaceOffEveryScreenIsPassedOver();
};

void TestSideWindows::windowOnItsOwnLeavesTheKeyboard_data() {
    QTest::addColumn<bool>("shownBefore");  // and closed with "&Done"
    QTest::addColumn<QString>("first");     // typed, or "WHO button"
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Side>("side");
    QTest::addColumn<QString>("next");

    QTest::newRow("typed WHO") << false << u"WHO"_s << "WHO\r"_ba << WhoReply << Side::PlayerList
                               << u"score"_s;
    QTest::newRow("typed who") << false << u"who"_s << "who\r"_ba << RoomReply << Side::PlayerList
                               << u"score"_s;
    QTest::newRow("WHO button") << false << u"WHO button"_s << "WHO\r"_ba << WhoReply
                                << Side::PlayerList << u"score"_s;
    QTest::newRow("typed WHO, the list shown before")
        << true << u"WHO"_s << "WHO\r"_ba << WhoReply << Side::PlayerList << u"score"_s;
    QTest::newRow("room with a picture")
        << false << u"north"_s << "north\r"_ba << RoomWithPicture << Side::Picture << u"look"_s;
}

void TestSideWindows::windowOnItsOwnLeavesTheKeyboard() {
    QFETCH(bool, shownBefore);
    QFETCH(QString, first);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, reply);
    QFETCH(Side, side);
    QFETCH(QString, next);

    Sides s;
    if (shownBefore) {
        auto* list = static_cast<Form4*>(s.bringUp(Side::PlayerList));
        playerClick(list->Command1[Form4::Done]);
        QTRY_VERIFY(!list->isVisible());
        playerClick(s.window->Text1);
        QTRY_COMPARE(QApplication::focusWidget(), s.window->Text1);
    }
    if (first == u"WHO button"_s) {
        playerClick(s.window->Command13[5]);
    } else {
        typeLine(first);
    }
    QCOMPARE(s.written(sent.size()), sent);
    s.receive(reply);
    QWidget* shown = s.side(side);
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown));

    typeLine(next);
    QCOMPARE(s.written(next.size() + 1), next.toLatin1() + '\r');
    QVERIFY(shown->isVisible());
    QCOMPARE(QApplication::activeWindow(), s.window.get());
    QCOMPARE(QApplication::focusWidget(), s.window->Text1);
    // The picture is shown, and View > Picture says so.
    QCOMPARE(s.window->ViewPicture->isChecked(), side == Side::Picture);
}

void TestSideWindows::playerClicksIntoTheList() {
    Sides s;
    auto* list = static_cast<Form4*>(s.bringUp(Side::PlayerList));
    QListView* awake = list->AwakeList;
    const QModelIndex bob = awake->model()->index(0, 0);
    QCOMPARE(bob.data().toString(), u"Bob"_s);
    playerClick(awake->viewport(), awake->visualRect(bob).center());
    QTRY_COMPARE(QApplication::activeWindow(), list);
    QTRY_COMPARE(list->SelectedPlayer(), u"Bob"_s);
    playerClick(list->Command1[Form4::Where]);
    QCOMPARE(s.written(12), "whereis Bob\r"_ba);

    // Back in the main window, typing goes to the server again.
    playerClick(s.window->Text1);
    QTRY_COMPARE(QApplication::focusWidget(), s.window->Text1);
    typeLine(u"score"_s);
    QCOMPARE(s.written(6), "score\r"_ba);
    QVERIFY(list->isVisible());
}

void TestSideWindows::playerClicksIntoThePicture() {
    Sides s;
    QPointer<QWidget> picture = s.bringUp(Side::Picture);
    playerClick(static_cast<Form3*>(picture.data())->Image1);
    QTRY_COMPARE(QApplication::activeWindow(), picture.data());
    QVERIFY(s.window->ViewPicture->isChecked());
    // Enter closes the picture that has the keyboard.
    pressKeyAsPlayer(Qt::Key_Return, u"Return"_s);
    QTRY_VERIFY(!picture);
    QVERIFY(!s.window->ViewPicture->isChecked());
    QTRY_COMPARE(QApplication::focusWidget(), s.window->Text1);
    typeLine(u"look"_s);
    QCOMPARE(s.written(5), "look\r"_ba);
}

void TestSideWindows::pictureThePlayerAsksForTakesTheKeyboard_data() {
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("Picture button") << false;
    QTest::newRow("View > Picture") << true;
}

void TestSideWindows::pictureThePlayerAsksForTakesTheKeyboard() {
    QFETCH(bool, fromMenu);
    Sides s;
    QPointer<QWidget> shown = s.bringUp(Side::Picture);
    // Closed with View > Picture, then asked for again.
    s.window->ViewPicture->trigger();
    QTRY_VERIFY(!shown);
    if (fromMenu) {
        QMenuBar* bar = s.window->menuBar();
        playerClick(bar, bar->actionGeometry(s.window->View->menuAction()).center());
        QTRY_VERIFY(s.window->View->isVisible());
        playerClick(s.window->View, s.window->View->actionGeometry(s.window->ViewPicture).center());
    } else {
        playerClick(s.window->Command13[4]);
    }
    QTRY_VERIFY(s.picture() && s.picture()->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), s.picture());
    QVERIFY(s.window->ViewPicture->isChecked());
}

void TestSideWindows::opensWhereThePlayerMovedIt_data() {
    QTest::addColumn<Side>("side");
    QTest::newRow("Player List") << Side::PlayerList;
    QTest::newRow("picture") << Side::Picture;
}

void TestSideWindows::opensWhereThePlayerMovedIt() {
    QFETCH(Side, side);
    Sides s;
    QWidget* shown = s.bringUp(side);
    QCOMPARE(shown->pos(), designPlace(side));
    // The program's own placing is not the player's.
    const QByteArray before = settingsText();
    QVERIFY(!before.contains("[Windows]"));

    playerMove(shown, QPoint(120, 150));
    QTRY_VERIFY(shown->pos() != designPlace(side));
    const QPoint first = shown->pos();
    const QByteArray entry = "[Windows]\r\n"_ba + placeEntry(placeKey(side), first);
    QTRY_VERIFY(settingsText().contains(entry));
    QVERIFY(settingsText().startsWith(before));

    // Moved once more and the program ended at once: the window tells its place as it goes.
    playerMove(shown, QPoint(-60, 40));
    QTRY_VERIFY(shown->pos() != first);
    const QPoint left = shown->pos();
    s.restart();
    shown = s.bringUp(side);
    QCOMPARE(shown->pos(), left);
    // Opened where it was left, it is not moved again.
    QCOMPARE(settingsText().count("[Windows]"), 1);
}

void TestSideWindows::rememberedPlaceOffEveryScreenIsPassedOver() {
    Sides s("[Windows]\r\nPlayerList=-30000,-30000\r\nPicture=30000,20\r\n\r\n");
    QCOMPARE(s.bringUp(Side::PlayerList)->pos(), designPlace(Side::PlayerList));
    QCOMPARE(s.bringUp(Side::Picture)->pos(), designPlace(Side::Picture));
}

QTEST_MAIN(TestSideWindows)
#include "tst_side_windows.moc"
