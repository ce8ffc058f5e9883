/*
 * Drives the player list window on its own, without a session, and checks its lists, its selection
 * and the commands it sends. A recording sender takes the place of the server line, so a test
 * clicks or types in the window and then compares the recorded bytes. Most tests start from a
 * window that is already filled, shown and active, because keyboard focus and Tab need an active
 * window. The rule behind many of the checks is that the four lists share one selection, which
 * decides the name a button sends.
 */
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "players/player_list_window.h"
#include "window_helpers.h"

using namespace tavolin;

namespace {

// Records each write to the server as the bytes it would put on the line.
class RecordingSender : public LineSender {
public:
    // Each call adds one entry, so comparing the whole list also checks the number of writes. The
    // carriage return is added here because the window passes the text without it. The options are
    // ignored, and the window is always told that sending worked.
    bool send(const QString& text, const SendOptions&) override {
        writes << text.toLatin1() + '\r';
        return true;
    }
    QList<QByteArray> writes;
};

// The window as the reply reading leaves it, one reply read and the window shown, once the player
// has clicked into it.
struct Shown {
    Shown() {
        window.addName(PlayerList::Awake, QStringLiteral("Ann"));
        // The markup must come through as plain characters, both in the list and in the command
        // sent.
        window.addName(PlayerList::Awake, QStringLiteral("<b>Zed</b>"));
        window.addName(PlayerList::Idle, QStringLiteral("Bob [12m]"));
        window.addName(PlayerList::Idle, QStringLiteral("Dan"));
        window.addName(PlayerList::Asleep, QStringLiteral("Cy"));
        window.addName(PlayerList::Puppet, QStringLiteral("Hal."));
        // Names are added first and flushed once after the last of them; the models are read only
        // after that.
        window.flushLists();
        window.setHeading(QStringLiteral("The players here are:"));
        window.showWithoutFocus();
        window.activateWindow();
        // The window system activates a window some time after the request, so this waits. Keys
        // sent earlier could find no focus widget.
        QTRY_COMPARE(QApplication::activeWindow(), &window);
    }

    // Returns the first row whose text matches exactly, bracket included, or an invalid index if
    // there is none. The tests pass names that the constructor has added.
    QModelIndex entry(PlayerList list, const QString& name) const {
        const QAbstractItemModel* model = window.list(list)->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == name) {
                return model->index(row, 0);
            }
        }
        return {};
    }

    void click(PlayerList list, const QString& name) {
        QListView* view = window.list(list);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(entry(list, name)).center());
    }

    // Looks through all four lists, so a highlight left behind in a list other than the clicked
    // one shows up as an extra name.
    QStringList highlighted() const {
        QStringList names;
        for (PlayerList list :
             {PlayerList::Awake, PlayerList::Idle, PlayerList::Asleep, PlayerList::Puppet}) {
            for (const QModelIndex& index :
                 window.list(list)->selectionModel()->selectedIndexes()) {
                names << index.data().toString();
            }
        }
        return names;
    }

    // Has to stay declared before `window`, which is built with a reference to it. Members are
    // destroyed in reverse order, so the sender also outlives the window.
    RecordingSender sender;
    Form4 window{sender};
};

}  // namespace

class TestPlayerListWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { tavolin::testing::failOnUnexpectedWarnings(); }
    void layout();
    void buttons_data();
    void buttons();
    void secondListTakesTheSelection();
    void enterLooksAndEscHides();
    void listsStayInOrderAndKeepTheSelection();
    void newReplyEmptiesTheSelection();
};

void TestPlayerListWindow::layout() {
    RecordingSender sender;
    // Built bare, without the names and heading that Shown adds, so the checks see the window's
    // starting state.
    Form4 window(sender);
    QCOMPARE(window.windowTitle(), QStringLiteral("Player List"));
    QCOMPARE(window.Label1->text(), QStringLiteral("Location"));
    // The heading can carry a room name sent by the server, so markup in it must not be
    // interpreted.
    QCOMPARE(window.Label1->textFormat(), Qt::PlainText);
    // Being the default button is what lets Return in a list act as "&Look".
    QVERIFY(window.Command1[Form4::Look]->isDefault());
    QCOMPARE(window.Command1[Form4::WhoSp]->text(), QStringLiteral("Who&Sp"));
    QVERIFY(window.SelectedPlayer().isEmpty());
    // Tab goes through the lists, then the buttons from "&Look" to "&Done".
    window.showWithoutFocus();
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    // The walk starts here, which is why AwakeList is missing from the expected order.
    window.AwakeList->setFocus();
    const QList<QWidget*> order = {window.IdleList,    window.AsleepList,  window.PuppetList,
                                   window.Command1[0], window.Command1[1], window.Command1[2],
                                   window.Command1[3], window.Command1[4], window.Command1[5]};
    for (QWidget* expected : order) {
        // Each Tab goes to whatever has the focus now, so one wrong stop fails at that step and
        // not at the end.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
}

void TestPlayerListWindow::buttons_data() {
    QTest::addColumn<int>("list");  // -1: nothing chosen
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("doubleClick");
    // -1 means that no button is clicked.
    QTest::addColumn<int>("button");
    // Empty means that no write at all is expected, not a write of an empty line.
    QTest::addColumn<QByteArray>("sent");

    const QByteArray nothing;
    const int awake = static_cast<int>(PlayerList::Awake);
    const int idle = static_cast<int>(PlayerList::Idle);
    const int asleep = static_cast<int>(PlayerList::Asleep);
    const int puppet = static_cast<int>(PlayerList::Puppet);
    // These four need a name and stay silent without one. WhoSp has a row of its own because it
    // sends its command even then.
    for (int button : {Form4::Look, Form4::Where, Form4::Laston, Form4::Pinfo}) {
        QTest::addRow("nothing chosen, button %d", button)
            << -1 << QString() << false << button << nothing;
    }
    // The name is missing but the space before it stays. "#far" appears only when there is a name,
    // as the later WhoSp row shows. The int() cast keeps the value's type equal to that of the
    // column, which Qt Test demands.
    QTest::newRow("nothing chosen, WhoSp")
        << -1 << QString() << false << int(Form4::WhoSp) << QByteArray("whospe \r");
    QTest::newRow("Look") << awake << QStringLiteral("Ann") << false << int(Form4::Look)
                          << QByteArray("look Ann\r");
    QTest::newRow("Where") << awake << QStringLiteral("Ann") << false << int(Form4::Where)
                           << QByteArray("whereis Ann\r");
    QTest::newRow("Laston") << awake << QStringLiteral("Ann") << false << int(Form4::Laston)
                            << QByteArray("laston Ann\r");
    QTest::newRow("WhoSp") << awake << QStringLiteral("Ann") << false << int(Form4::WhoSp)
                           << QByteArray("whospe #far Ann\r");
    QTest::newRow("Pinfo") << puppet << QStringLiteral("Hal.") << false << int(Form4::Pinfo)
                           << QByteArray("pinfo Hal.\r");
    QTest::newRow("a name with markup goes out as it stands")
        << awake << QStringLiteral("<b>Zed</b>") << false << int(Form4::Look)
        << QByteArray("look <b>Zed</b>\r");
    // The name of an idle entry is the text in front of its "[": "Bob [12m]" gives "Bob " with the
    // space, hence "look Bob \r".
    QTest::newRow("idle entry keeps the space before its bracket")
        << idle << QStringLiteral("Bob [12m]") << false << int(Form4::Look)
        << QByteArray("look Bob \r");
    // With no "[" to cut at, the name comes out empty although the entry is highlighted. The
    // window then acts as if nobody were chosen, and WhoSp in the next row sends its bare form.
    QTest::newRow("idle entry without bracket names nobody")
        << idle << QStringLiteral("Dan") << false << int(Form4::Look) << nothing;
    QTest::newRow("idle entry without bracket, WhoSp")
        << idle << QStringLiteral("Dan") << false << int(Form4::WhoSp) << QByteArray("whospe \r");
    QTest::newRow("double click on a sleeper looks")
        << asleep << QStringLiteral("Cy") << true << -1 << QByteArray("look Cy\r");
    QTest::newRow("Done") << awake << QStringLiteral("Ann") << false << int(Form4::Done) << nothing;
}

void TestPlayerListWindow::buttons() {
    QFETCH(int, list);
    QFETCH(QString, name);
    QFETCH(bool, doubleClick);
    QFETCH(int, button);
    QFETCH(QByteArray, sent);

    Shown s;
    if (list >= 0) {
        const auto which = static_cast<PlayerList>(list);
        s.click(which, name);
        QCOMPARE(s.highlighted(), QStringList{name});
        if (doubleClick) {
            QListView* view = s.window.list(which);
            // This comes on top of the single click above, yet one write is expected in the end,
            // so a single click must not send anything.
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                               view->visualRect(s.entry(which, name)).center());
        }
    }
    if (button >= 0) {
        QTest::mouseClick(s.window.Command1[static_cast<std::size_t>(button)], Qt::LeftButton);
    }
    // One write: the command reaches the server as one line.
    QCOMPARE(s.sender.writes, sent.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{sent});
    // Done hides the window and drops the choice. After the other buttons the window stays up and
    // active, ready for the next command.
    if (button == Form4::Done) {
        QVERIFY(!s.window.isVisible());
        QVERIFY(s.window.SelectedPlayer().isEmpty());
    } else {
        QVERIFY(s.window.isVisible());
        QCOMPARE(QApplication::activeWindow(), &s.window);
    }
}

void TestPlayerListWindow::secondListTakesTheSelection() {
    Shown s;
    s.click(PlayerList::Awake, QStringLiteral("Ann"));
    s.click(PlayerList::Asleep, QStringLiteral("Cy"));
    // Clicking Cy must clear Ann in the other list; two highlights would leave it unclear whom a
    // button means.
    QCOMPARE(s.highlighted(), QStringList{QStringLiteral("Cy")});
    QCOMPARE(s.window.SelectedPlayer(), QStringLiteral("Cy"));
    // Tabbing on to the next list clears the highlighted entry, and nobody is chosen.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), s.window.PuppetList);
    QVERIFY(s.highlighted().isEmpty());
    QVERIFY(s.window.SelectedPlayer().isEmpty());
    // The command must follow the cleared highlight and not a name remembered from before.
    QTest::mouseClick(s.window.Command1[Form4::Where], Qt::LeftButton);
    QVERIFY(s.sender.writes.isEmpty());
}

void TestPlayerListWindow::enterLooksAndEscHides() {
    Shown s;
    s.click(PlayerList::Awake, QStringLiteral("Ann"));
    // The key goes to the list, not to the button, and still triggers the default button "&Look".
    QTest::keyClick(s.window.AwakeList, Qt::Key_Return);
    QCOMPARE(s.sender.writes, QList<QByteArray>{"look Ann\r"});
    QTest::keyClick(s.window.AwakeList, Qt::Key_Escape);
    QVERIFY(!s.window.isVisible());
    QVERIFY(s.window.SelectedPlayer().isEmpty());
    // Hidden, the window keeps its lists.
    QCOMPARE(s.window.AwakeList->model()->rowCount(), 2);
}

void TestPlayerListWindow::listsStayInOrderAndKeepTheSelection() {
    Shown s;
    s.click(PlayerList::Awake, QStringLiteral("Ann"));
    for (const char* name : {"zoe", "Bea", "ann", "Ann", "Al", "bob"}) {
        s.window.addName(PlayerList::Awake, QString::fromLatin1(name));
    }
    // The two names from Shown and the six new ones make 8, counted before flushLists() has run.
    QCOMPARE(s.window.count(PlayerList::Awake), 8);
    s.window.flushLists();
    // "<" sorts before the letters, so the markup name comes first. Names that differ only in case
    // do not keep their order of arrival: "ann" was added before the second "Ann" but ends up
    // after both.
    QStringList shown;
    const QAbstractItemModel* model = s.window.AwakeList->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        shown << model->index(row, 0).data().toString();
    }
    // Alphabetical whatever the letter case; a name that is there already is added again.
    QCOMPARE(shown,
             QStringList({QStringLiteral("<b>Zed</b>"), QStringLiteral("Al"), QStringLiteral("Ann"),
                          QStringLiteral("Ann"), QStringLiteral("ann"), QStringLiteral("Bea"),
                          QStringLiteral("bob"), QStringLiteral("zoe")}));
    // The highlighted entry moved down with the names sorted before it.
    const QModelIndexList selected = s.window.AwakeList->selectionModel()->selectedIndexes();
    // Checked before first() is called, as that needs a list that is not empty.
    QCOMPARE(selected.size(), 1);
    // Ann was at row 1, behind "<b>Zed</b>". "Al" slipped in between, which makes it row 2; the
    // second "Ann" at row 3 must not be selected.
    QCOMPARE(selected.first().row(), 2);
    QTest::mouseClick(s.window.Command1[Form4::Look], Qt::LeftButton);
    QCOMPARE(s.sender.writes, QList<QByteArray>{"look Ann\r"});
}

void TestPlayerListWindow::newReplyEmptiesTheSelection() {
    Shown s;
    s.click(PlayerList::Asleep, QStringLiteral("Cy"));
    // The window stays open here, so a name that outlived the clearing could still be sent by the
    // click below.
    s.window.clearLists();
    QCOMPARE(s.window.count(PlayerList::Asleep), 0);
    QVERIFY(s.window.SelectedPlayer().isEmpty());
    QTest::mouseClick(s.window.Command1[Form4::Look], Qt::LeftButton);
    QVERIFY(s.sender.writes.isEmpty());
}

QTEST_MAIN(TestPlayerListWindow)
#include "tst_player_list_window.moc"
