/*
 * Opens the program's windows in a played session and examines them through Qt's accessibility
 * interfaces, as a screen reader would. Played brings a session to the point where a window can be
 * opened, and check() walks the tree of interfaces under that window, measuring each node against
 * expectedRoles() and the control's own state. Faults are gathered as lines of text and compared
 * with an empty list, so one run names them all. Other tests read particular names, states and
 * texts, and the last ones drive the windows to their longest texts and look for labels that
 * cannot hold them.
 */
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMetaEnum>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>

#include "characters/character_session.h"
#include "log/log_file_dialog.h"
#include "macros/form6.h"
#include "players/player_list_window.h"
#include "room/picture_window.h"
#include "text_fit.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace tavolin::testing;

namespace {

QAccessibleInterface* accessible(QObject* object) {
    // Null when Qt has no interface for the object. Qt keeps the interfaces in a cache of its own,
    // so callers never delete them.
    return QAccessible::queryAccessibleInterface(object);
}

QString roleName(QAccessible::Role role) {
    // A value outside the enum has no key and gives an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

QString withoutAccessKey(QString caption) {
    // Takes its own copy because remove() edits in place: "&Send" becomes "Send". Every ampersand
    // goes, a doubled one too.
    return caption.remove(QLatin1Char('&'));
}

// A ready session in which every window of the program can be opened: the picture of room 42
// is on the disk and the password key has its own file.
struct Played : CharacterSession {
    // The session is initialized before the picture path is set, and both are done before a test
    // can announce a room, so that the picture is there to be found when arrive() names its
    // number.
    Played() {
        initialize();
        line.readAtLeast(85);
        window->session().settings().setPicturePath(pictures.path() + u'/');
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        // The lambda gives QVERIFY a function of its own to return from: after a failure the test
        // is marked as failed, but the code below the lambda still runs. The helpers that follow
        // use it because the macro's bare return would not compile in a function that returns a
        // pointer.
        [&] { QVERIFY(picture.save(pictures.filePath(u"42.BMP"_s), "BMP")); }();
    }

    // Arrives in room 42, whose picture opens the picture window.
    Form3* arrive() {
        receive("[vyrt] #42 Town Square\r\n");
        [&] { QTRY_VERIFY(window->pictureWindow() && window->pictureWindow()->isVisible()); }();
        // Read again after the wait, since the window may not have existed when the line was
        // received. It can still be null if the wait failed, which is why the tests check what
        // they were given.
        return window->pictureWindow();
    }

    // Asks with the button and plays the other side's reply, which must come after the request has
    // been read from the line. The names are sent out of order on purpose of the lists: "Cy, Ann,
    // and Bob" has Ann second, while the Awake list shows Bob in its second row.
    Form4* askForPlayers() {
        click(window->Command13[0]);
        line.readAtLeast(4);
        receive(
            "[on]\r\nThe players awake here are Cy, Ann, and Bob.\r\n"
            "The idlers here are Gus [9m], and Fay [3m].\r\n"
            "The sleepers here are Eve, and Dan.\r\nThe only puppet here is Hal.\r\n[off]\r\n");
        [&] {
            QTRY_VERIFY(window->playerListWindow() && window->playerListWindow()->isVisible());
        }();
        return window->playerListWindow();
    }

    Form5* connectDialog() {
        Form5* dialog = openDialog();
        [&] { QTRY_VERIFY(dialog->Command1->isEnabled()); }();  // the key was found
        return dialog;
    }

    Form6* userMacros() {
        activate(window.get());
        // The key goes to whichever widget has the focus, so the main window has to be activated
        // first; without an active window there is no focus widget to send it to.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
        [&] { QTRY_VERIFY(window->userMacros() && window->userMacros()->isVisible()); }();
        return window->userMacros();
    }

    FileForm* logDialog() {
        click(window->Command13[3]);
        // Looked up once, straight after the click, so the dialog must already exist by then. The
        // wait below covers only its becoming visible and does not search again.
        auto* dialog = window->findChild<FileForm*>();
        [&] { QTRY_VERIFY(dialog && dialog->isVisible()); }();
        return dialog;
    }

    // Chooses `item` from `menu` as a player would and returns the message box it brings up. The
    // box is looked up afresh on each try, because it may appear some time after the choice.
    QMessageBox* fromMenu(QMenu* menu, QAction* item) {
        activate(window.get());
        [&] { QVERIFY(popUpMenu(*window, menu)); }();
        chooseFromMenu(menu, item);
        [&] { QTRY_VERIFY(visibleBox()); }();
        return visibleBox();
    }

    // Made before the constructor's body runs, so its path can be used there, and removed with the
    // picture in it when the session ends.
    QTemporaryDir pictures;
};

// The roles a screen reader expects of each kind of control.
QList<QAccessible::Role> expectedRoles(QObject* object) {
    if (!object) {
        return {QAccessible::ListItem};  // an entry of a list
    }
    // Actions come before the widget cast: a QAction is not a widget and would otherwise end in
    // the empty list.
    if (auto* item = qobject_cast<QAction*>(object)) {
        // A blank item of the menu bar only keeps the next ones to the right.
        const bool separator = item->isSeparator() || item->text().trimmed().isEmpty();
        return {separator ? QAccessible::Separator : QAccessible::MenuItem};
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return {};
    }
    // Windows are sorted out before the kinds of control. A menu is a window of its own too, so it
    // is let through here to get its role further down, and a message box is asked for before a
    // dialog because it is one.
    if (widget->isWindow() && !qobject_cast<QMenu*>(widget)) {
        if (qobject_cast<QMessageBox*>(widget)) {
            return {QAccessible::AlertMessage};
        }
        return {qobject_cast<QDialog*>(widget) ? QAccessible::Dialog : QAccessible::Window};
    }
    if (qobject_cast<QRadioButton*>(widget)) {
        return {QAccessible::RadioButton};
    }
    if (qobject_cast<QPushButton*>(widget)) {
        return {QAccessible::Button};
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // The same class serves for text and for pictures: a label that holds a pixmap has to be
        // announced as a graphic.
        return {label->pixmap().isNull() ? QAccessible::StaticText : QAccessible::Graphic};
    }
    if (qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QLineEdit*>(widget)) {
        return {QAccessible::EditableText};
    }
    if (qobject_cast<QComboBox*>(widget)) {
        return {QAccessible::ComboBox};
    }
    if (qobject_cast<QAbstractItemView*>(widget)) {
        return {QAccessible::List};
    }
    if (qobject_cast<QGroupBox*>(widget)) {
        return {QAccessible::Grouping};
    }
    if (qobject_cast<QMenuBar*>(widget)) {
        return {QAccessible::MenuBar};
    }
    if (qobject_cast<QMenu*>(widget)) {
        return {QAccessible::PopupMenu};
    }
    // Compared by exact class name, because a cast to QFrame or QWidget would also accept the
    // classes derived from them. A derived class with a name of its own therefore falls through to
    // the empty list.
    const QByteArray kind = widget->metaObject()->className();
    if (kind == "QFrame") {
        return {QAccessible::Separator};  // a drawn line
    }
    if (kind == "QWidget") {
        return {QAccessible::Client};  // a pane that holds controls
    }
    // No role is right for a kind that is not listed, so check() reports it; a new kind of control
    // needs a case here.
    return {};
}

// Says which node a fault is about. An object with a name goes by it, anything else by its
// accessible name: the entry Bob of a list reads as ListItem entry "Bob".
QString describe(QAccessibleInterface* node) {
    QObject* object = node->object();
    const QString kind =
        object ? QString::fromLatin1(object->metaObject()->className()) : u"entry"_s;
    const QString name = object && !object->objectName().isEmpty() ? object->objectName()
                                                                   : node->text(QAccessible::Name);
    return roleName(node->role()) + u' ' + kind + u" \"" + name + u'"';
}

// Walks `node` and everything under it as a screen reader does and lists what it would find
// wrong: a control without a name, a role that does not fit the control, a state that is not the
// control's, a child that does not know its parent.
void check(QAccessibleInterface* node, QStringList& faults) {
    // There is nothing to ask an invalid interface, so the walk stops here for this branch and
    // goes on with the next child of the caller.
    if (!node || !node->isValid()) {
        faults << u"a child without a valid interface"_s;
        return;
    }
    QObject* object = node->object();
    // Qt's own parts of its controls (a scrolled box's viewport and scroll bars, a message box's
    // icon and button row) are the toolkit's business.
    if (object && object->objectName().startsWith(u"qt_"_s)) {
        return;
    }
    const QString what = describe(node);
    const QList<QAccessible::Role> roles = expectedRoles(object);
    if (!roles.contains(node->role())) {
        faults << what + u": not the role a screen reader expects"_s;
    }
    // Only a true separator may go without a name. A blank item of the menu bar has a separator's
    // role as well but still needs one, which menusAndButtonsAreNamed() reads as "Spacer".
    const bool plainSeparator =
        qobject_cast<QAction*>(object) && static_cast<QAction*>(object)->isSeparator();
    const bool pane = node->role() == QAccessible::Client || node->role() == QAccessible::MenuBar;
    if (!plainSeparator && !pane && node->text(QAccessible::Name).trimmed().isEmpty()) {
        faults << what + u": no name"_s;
    }
    const QAccessible::State state = node->state();
    if (auto* widget = qobject_cast<QWidget*>(object);
        widget && !qobject_cast<QAbstractItemView*>(widget)) {  // lists report no state
        // Equal values are the fault here, since the two flags mean opposite things: disabled set
        // to 1 on a widget whose isEnabled() is true contradicts it. The test of `invisible` below
        // works the same way.
        if (state.disabled == widget->isEnabled()) {
            faults << what + u": enabled state differs"_s;
        }
        if (state.invisible == widget->isVisible()) {
            faults << what + u": visible state differs"_s;
        }
    }
    if (auto* button = qobject_cast<QAbstractButton*>(object);
        button && !button->text().isEmpty()) {
        // A button without a caption is skipped here and only needs some name, which was asked for
        // above.
        if (node->text(QAccessible::Name) != withoutAccessKey(button->text())) {
            faults << what + u": not named by its caption"_s;
        }
        if (!state.focusable) {
            faults << what + u": cannot take the focus"_s;
        }
    }
    if (auto* item = qobject_cast<QAction*>(object);
        item && node->role() == QAccessible::MenuItem) {
        // The two halves compare in opposite senses: `disabled` must differ from isEnabled(),
        // while `checked` must equal isChecked().
        if (state.disabled == item->isEnabled() || state.checked != item->isChecked()) {
            faults << what + u": enabled or checked state differs"_s;
        }
    }
    if (node->role() == QAccessible::EditableText && !node->textInterface()) {
        faults << what + u": its text cannot be read"_s;
    }
    // Children are compared by the object behind their parent, not by the interface pointer. For
    // an entry of a list that object is the list. An invalid child is left out of the comparison
    // and reported by the call to check() instead.
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (child && child->isValid() &&
            (!child->parent() || child->parent()->object() != object)) {
            faults << describe(child) + u": does not know its parent"_s;
        }
        check(child, faults);
    }
}

// An empty list means that the whole tree under `window` passed; otherwise each line describes one
// fault, in the order of the walk.
QStringList faultsOf(QWidget* window) {
    QStringList faults;
    check(accessible(window), faults);
    return faults;
}

// The accessible interface of the entry of `list` that reads `name`.
QAccessibleInterface* entryNamed(QAccessibleInterface* list, const QString& name) {
    // The first match wins when names repeat, and null means there is none, so that a test can
    // wait with QTRY_VERIFY until an entry turns up.
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* entry = list->child(i);
        if (entry && entry->text(QAccessible::Name) == name) {
            return entry;
        }
    }
    return nullptr;
}

// A menu's item as a screen reader reaches it: through the menu.
QAccessibleInterface* menuItem(QMenu* menu, QAction* item) {
    // The interface of a menu has one child for each action in the same order, separators
    // included, so the action's index is the child's. `item` must belong to `menu`: indexOf()
    // would give -1 otherwise.
    return accessible(menu)->child(static_cast<int>(menu->actions().indexOf(item)));
}

QStringList labelsOf(QObject* control) {
    QStringList labels;
    // Each relation is a pair whose first part is the interface of the label. The caption is
    // returned as it is written, so a colon at its end stays: "Key Name:".
    for (const auto& relation : accessible(control)->relations(QAccessible::Label)) {
        labels << relation.first->text(QAccessible::Name);
    }
    return labels;
}

}  // namespace

// Qt Test runs the private slots as tests and takes the rows for a test from the slot of the same
// name ending in _data. Every test makes its own session, so nothing one test does to a window
// reaches the next.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and again before every row of its data.
    void init() { failOnUnexpectedWarnings(); }
    void everyWindowIsReadable_data();
    void everyWindowIsReadable();
    void outputAndInputAreReadAsText();
    void statusFieldsAreNamedByTheirText();
    void menusAndButtonsAreNamed();
    void listsAndBoxesCarryTheirCaptions();
    void passwordIsNeverRead();
    void everyTextFitsItsLabel_data();
    void everyTextFitsItsLabel();
};

// The name of a row is also its value, and everyWindowIsReadable() picks its branch by it. A name
// added here without a branch there leaves `shown` null and fails.
void TestAccessibility::everyWindowIsReadable_data() {
    QTest::addColumn<QString>("window");
    for (const char* window : {"Form1", "Form2", "Form3", "Form4", "Form5", "Form6", "FileForm",
                               "About box", "ROOM INFO", "direction pad"}) {
        QTest::newRow(window) << QString::fromLatin1(window);
    }
}

void TestAccessibility::everyWindowIsReadable() {
    QFETCH(QString, window);
    // Handled apart from the others because the dialog has to be seen before the session goes on,
    // and the constructor of Played has already initialized the session.
    if (window == u"Form2"_s) {
        WindowSession s;  // the port dialog as it opens at start-up
        QTRY_VERIFY(s.dialog() && s.dialog()->isVisible());
        QCOMPARE(accessible(s.dialog())->text(QAccessible::Name), u"Initialize Port"_s);
        const QStringList faults = faultsOf(s.dialog());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        return;
    }
    Played s;
    QWidget* shown = nullptr;
    if (window == u"Form1"_s) {
        s.receive("Welcome to the MUCK.\r\n");
        shown = s.window.get();
    } else if (window == u"direction pad"_s) {
        // The pad is a part of the main window, so the main window is walked again, this time with
        // the pad's buttons visible.
        click(s.window->Command13[2]);
        QTRY_VERIFY(s.window->Frame1->isVisible());
        shown = s.window.get();
    } else if (window == u"Form3"_s) {
        shown = s.arrive();
    } else if (window == u"Form4"_s) {
        shown = s.askForPlayers();
    } else if (window == u"Form5"_s) {
        shown = s.connectDialog();
    } else if (window == u"Form6"_s) {
        shown = s.userMacros();
    } else if (window == u"FileForm"_s) {
        // Written before the dialog opens, so that the list of files has an entry to be walked.
        // The wait below is needed because an empty list would let the check pass without looking
        // at any entry.
        QVERIFY(writeFile(u"tvlog001.txt"_s, {}));
        FileForm* dialog = s.logDialog();
        QTRY_COMPARE(accessible(dialog->File1)->childCount(), 1);
        shown = dialog;
    } else if (window == u"About box"_s) {
        shown = s.fromMenu(s.window->Help, s.window->HelpAbout);
    } else if (window == u"ROOM INFO"_s) {
        click(s.window->Command13[1]);
        QTRY_VERIFY(visibleBox());
        shown = visibleBox();
    }
    QVERIFY(shown);
    // The window's own name is asked for separately, since it is what a screen reader says first
    // when the window opens.
    QVERIFY(!accessible(shown)->text(QAccessible::Name).isEmpty());
    const QStringList faults = faultsOf(shown);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void TestAccessibility::outputAndInputAreReadAsText() {
    Played s;
    s.receive("You stand in a hall.\r\nA lamp burns.\r\n");
    QAccessibleInterface* output = accessible(s.window->Text2);
    QCOMPARE(output->text(QAccessible::Name), u"Output"_s);
    QCOMPARE(output->role(), QAccessible::EditableText);
    QVERIFY(output->state().readOnly && output->state().multiLine);
    QAccessibleTextInterface* text = output->textInterface();
    QVERIFY(text);
    // Each "\r\n" from the line reads as a single "\n", the last one included: 20 characters and
    // 13, with a line break after each, make 35.
    QCOMPARE(text->text(0, text->characterCount()), u"You stand in a hall.\nA lamp burns.\n"_s);
    QCOMPARE(labelsOf(s.window->Text2), QStringList{u"Output"_s});

    s.receive("Ann arrives.\r\n");
    // Asked through the interface fetched earlier, which has to show text that arrives later: 13
    // more characters, 48 in all.
    QCOMPARE(text->text(0, text->characterCount()),
             u"You stand in a hall.\nA lamp burns.\nAnn arrives.\n"_s);

    QAccessibleInterface* input = accessible(s.window->Text1);
    QCOMPARE(input->text(QAccessible::Name), u"Input"_s);
    QVERIFY(!input->state().readOnly);
    click(s.window->Text1);
    // Sent to whatever has the focus and not to Text1 by name, so the text arrives only if the
    // click really moved the focus there.
    QTest::keyClicks(QApplication::focusWidget(), u"look lamp"_s);
    QCOMPARE(input->textInterface()->text(0, input->textInterface()->characterCount()),
             u"look lamp"_s);
    QVERIFY(input->state().focused);
    QCOMPARE(labelsOf(s.window->Text1), QStringList{u"Input"_s});
}

void TestAccessibility::statusFieldsAreNamedByTheirText() {
    Played s;
    // Reads the accessible name and not the label's text, so each comparison shows that the name
    // follows the text as it changes. The space at the start of the lag's caption is kept in the
    // name.
    auto name = [](QLabel* field) { return accessible(field)->text(QAccessible::Name); };
    QCOMPARE(name(s.window->Label6), u"Status: On Line"_s);
    QCOMPARE(name(s.window->Label8), u"COM 2"_s);
    QCOMPARE(name(s.window->Label9), u"BAUD: 9600"_s);
    QCOMPARE(name(s.window->Label3), u"Game Time: hh:mm"_s);
    QCOMPARE(name(s.window->Label7), u" Current Lag:"_s);

    click(s.window->Text2);  // the output pauses
    QCOMPARE(name(s.window->Label6), u"Status: *** Output Paused ***"_s);
    click(s.window->Text1);
    QCOMPARE(name(s.window->Label6), u"Status: On Line"_s);
    click(s.window->Command13[0]);
    // No reply is sent in this test, so the request stays open and the status with it.
    QCOMPARE(name(s.window->Label6), u"Status: *Getting Player Info*"_s);

    QVERIFY(popUpMenu(*s.window, s.window->View));
    chooseFromMenu(s.window->View, s.window->ViewTimer);
    // Before the timer was chosen the same field read "hh:mm"; choosing it starts the clock from
    // zero and ticks the menu item.
    QCOMPARE(name(s.window->Label3), u"Game Time: 00:00"_s);
    QVERIFY(menuItem(s.window->View, s.window->ViewTimer)->state().checked);
}

void TestAccessibility::menusAndButtonsAreNamed() {
    Played s;
    QStringList menus;
    for (QMenu* menu :
         {s.window->File, s.window->Edit, s.window->View, s.window->Game, s.window->Help}) {
        menus << accessible(menu)->text(QAccessible::Name);
    }
    QCOMPARE(menus, QStringList({u"File"_s, u"Edit"_s, u"View"_s, u"Game"_s, u"Help"_s}));
    auto keyOf = [](QMenu* menu, QAction* item) {
        return menuItem(menu, item)->text(QAccessible::Accelerator);
    };
    QCOMPARE(keyOf(s.window->Game, s.window->GameConnect), u"F2"_s);
    QCOMPARE(keyOf(s.window->Game, s.window->GameInit), u"F3"_s);
    QCOMPARE(keyOf(s.window->Edit, s.window->EditUserMacros), u"F4"_s);
    QCOMPARE(keyOf(s.window->File, s.window->FileExit), u"Alt+x"_s);
    for (QAction* spacer : {s.window->none1, s.window->none}) {
        QAccessibleInterface* blank = accessible(spacer);
        QCOMPARE(blank->role(), QAccessible::Separator);
        QCOMPARE(blank->text(QAccessible::Name), u"Spacer"_s);
        // actionGeometry() counts from the corner of the menu bar, while an accessible rectangle
        // counts from that of the screen. An item at (200, 0) in a bar whose corner is at (100,
        // 50) must be reported at (300, 50).
        QCOMPARE(blank->rect(), s.window->menuBar()->actionGeometry(spacer).translated(
                                    s.window->menuBar()->mapToGlobal(QPoint(0, 0))));
        QCOMPARE(blank->parent()->role(), QAccessible::MenuBar);
    }

    QCOMPARE(accessible(s.window->Command13[6])->text(QAccessible::Name), u"No command"_s);
    QCOMPARE(accessible(s.window->Command13[3])->text(QAccessible::Name), u"OpenLog"_s);
    QVERIFY(accessible(s.window->Command29)->state().defaultButton);
    click(s.window->Command13[2]);
    QTRY_VERIFY(s.window->Frame1->isVisible());
    QStringList said;
    for (QPushButton* button : s.window->Command1) {
        QAccessibleInterface* pad = accessible(button);
        // check() holds a button's name to its caption, so the spoken words have to be in the
        // description: "N" and "Go north" are joined to "N: Go north". Gathering all the pairs in
        // one list also checks their order.
        said << pad->text(QAccessible::Name) + u": "_s + pad->text(QAccessible::Description);
    }
    QCOMPARE(said, QStringList({u"N: Go north"_s, u"S: Go south"_s, u"Ea: Go east"_s,
                                u"W: Go west"_s, u"NW: Go north-west"_s, u"NE: Go north-east"_s,
                                u"SE: Go south-east"_s, u"SW: Go south-west"_s, u"Up: Go up"_s,
                                u"Down: Go down"_s, u"In: Go in"_s, u"Out: Go out"_s,
                                u"Hide Control: Hide the direction pad"_s}));
    QCOMPARE(accessible(s.window->Frame1)->text(QAccessible::Name), u"Directions"_s);
}

void TestAccessibility::listsAndBoxesCarryTheirCaptions() {
    Played s;
    Form4* players = s.askForPlayers();
    QStringList lists;
    for (QListView* list :
         {players->AwakeList, players->IdleList, players->AsleepList, players->PuppetList}) {
        lists << accessible(list)->text(QAccessible::Name);
    }
    QCOMPARE(lists, QStringList({u"Awake"_s, u"Idle"_s, u"Asleep"_s, u"Puppets"_s}));
    QAccessibleInterface* awake = accessible(players->AwakeList);
    QCOMPARE(awake->childCount(), 3);
    // The second row is Bob although the reply named Cy, Ann and Bob in that order: the list shows
    // them sorted. The rectangle is in the viewport's coordinates, so the click has to go to the
    // viewport.
    const QRect bob = players->AwakeList->visualRect(players->AwakeList->model()->index(1, 0));
    QTest::mouseClick(players->AwakeList->viewport(), Qt::LeftButton, {}, bob.center());
    QVERIFY(entryNamed(awake, u"Bob"_s)->state().selected);
    // Ann's entry shows that selection is reported for the clicked entry alone and not for the
    // whole list.
    QVERIFY(!entryNamed(awake, u"Ann"_s)->state().selected);
    QCOMPARE(accessible(players->Label1)->text(QAccessible::Name), u"The players here are:"_s);
    click(players->Command1[Form4::Done]);
    QTRY_VERIFY(!players->isVisible());

    Form6* macros = s.userMacros();
    QCOMPARE(labelsOf(macros->Combo1), QStringList{u"Key Name:"_s});
    QCOMPARE(accessible(macros->Combo1->lineEdit())->text(QAccessible::Name), u"Key Name"_s);
    click(macros->Command4);
    // The macros window is gone once it is closed and its pointer is null, whereas the player list
    // above is only hidden and can still be asked.
    QTRY_VERIFY(!s.window->userMacros());

    // The directory and the files are made before the dialog opens, so that both lists have known
    // entries. They are waited for, because a list may fill after its dialog is visible.
    QVERIFY(QDir().mkdir(u"older logs"_s));
    QVERIFY(writeFile(u"tvlog001.txt"_s, {}) && writeFile(u"tvlog002.txt"_s, {}));
    FileForm* log = s.logDialog();
    QAccessibleInterface* files = accessible(log->File1);
    QTRY_COMPARE(files->childCount(), 2);
    QVERIFY(entryNamed(files, u"tvlog001.txt"_s) && entryNamed(files, u"tvlog002.txt"_s));
    QAccessibleInterface* directories = accessible(log->Dir1);
    QTRY_VERIFY(entryNamed(directories, u"older logs"_s) && entryNamed(directories, u".."_s));
    QCOMPARE(labelsOf(log->Drive1), QStringList{u"Drives:"_s});
    QCOMPARE(labelsOf(log->Text1), QStringList{u"File:"_s});
}

void TestAccessibility::passwordIsNeverRead() {
    Played s;
    Form5* dialog = s.connectDialog();
    QCOMPARE(labelsOf(dialog->Combo1), QStringList{u"Character:"_s});
    QCOMPARE(labelsOf(dialog->Combo2), QStringList{u"Password:"_s});
    // Seven characters are typed. The interface may tell how many there are, but neither its text
    // nor its value may contain the word itself.
    typeInto(dialog->Combo2, u"hunter2"_s);
    QAccessibleInterface* password = accessible(dialog->Combo2);
    QCOMPARE(password->text(QAccessible::Name), u"Password"_s);
    QVERIFY(password->state().passwordEdit);
    QAccessibleTextInterface* text = password->textInterface();
    QCOMPARE(text->characterCount(), 7);
    QVERIFY(!text->text(0, 7).contains(u"hunter"_s));
    QVERIFY(!password->text(QAccessible::Value).contains(u"hunter"_s));
}

void TestAccessibility::everyTextFitsItsLabel_data() {
    QTest::addColumn<QString>("window");
    for (const char* window : {"Form1", "Form3", "Form4", "Form5", "Form6", "FileForm"}) {
        QTest::newRow(window) << QString::fromLatin1(window);
    }
}

void TestAccessibility::everyTextFitsItsLabel() {
    QFETCH(QString, window);
    QStringList faults;
    // Puts the state of the window in front of each fault, as in "paused: ...", because the same
    // label is looked at several times with different texts.
    auto walk = [&faults](const QWidget* shown, const QString& when) {
        for (const QString& fault : unfitTexts(shown)) {
            faults << when + u": "_s + fault;
        }
    };
    // A room name longer than either window can show.
    const QByteArray longRoom =
        "The Great Hall of the Ancient and Honourable Guild of Wandering Merchants, Minstrels, "
        "Mapmakers and Lamplighters, East Wing, Second Floor, by the Stairs";
    if (window == u"Form1"_s) {
        // The fastest line, the longest status texts, the clock and the lag at their longest.
        WindowSession s;
        // A bare WindowSession is used here because the speed has to be chosen in the port dialog
        // before the port is opened, which comes too late once Played has been made.
        QTRY_VERIFY(s.dialog() && s.dialog()->isVisible());
        click(s.dialog()->Option2.last());
        s.openAtStartUp();
        s.initialize();
        s.line.readAtLeast(85);
        walk(s.window.get(), u"on line"_s);
        click(s.window->Text2);
        walk(s.window.get(), u"paused"_s);
        click(s.window->Text1);
        click(s.window->Command13[0]);
        walk(s.window.get(), u"getting player info"_s);
        QVERIFY(popUpMenu(*s.window, s.window->View));
        chooseFromMenu(s.window->View, s.window->ViewTimer);
        // A minute of lag brings the clock to its hundredth hour.
        GameClock& clock = s.window->session().clock();
        // Set after the timer was chosen, as that puts the clock at 00:00. From 99:59:00, sixty
        // ticks of one second each lead to 100:00:00, the first time that needs a third digit for
        // the hours.
        clock.ClockHours = 99;
        clock.ClockMinutes = 59;
        clock.ClockSeconds = 0;
        for (int tick = 0; tick < 60; ++tick) {
            s.window->tick();
        }
        QCOMPARE(s.window->Label3->text(), u"Game Time: 100:00"_s);
        walk(s.window.get(), u"lag at red"_s);
        // The clock's one-second tick is the only way the lag grows.
        while (s.window->session().LagSeconds() < 999) {
            s.window->tick();
        }
        QCOMPARE(s.window->Label7->caption(), u" Current Lag: 999 secs"_s);
        walk(s.window.get(), u"lag of a quarter of an hour"_s);
    } else {
        Played s;
        QWidget* shown = nullptr;
        QLabel* shortened = nullptr;  // a label too small for its whole text
        QString whole;
        const QString room = QString::fromLatin1(longRoom);
        if (window == u"Form3"_s) {
            s.receive("[vyrt] #42 " + longRoom + "\r\n");
            QTRY_VERIFY(s.window->pictureWindow() && s.window->pictureWindow()->isVisible());
            shown = s.window->pictureWindow();
            shortened = s.window->pictureWindow()->Label1;
            whole = room;
        } else if (window == u"Form4"_s) {
            // Played saves only 42.BMP, so room 7 comes without a picture and the player list is
            // the window that has to show the long name.
            s.receive("[vyrt] #7 " + longRoom + "\r\n");
            shown = s.askForPlayers();
            shortened = s.window->playerListWindow()->Label1;
            whole = u"The Players in "_s + room + u" are:"_s;
        } else if (window == u"Form5"_s) {
            // Set before the dialog is opened, so that its text is laid out with this path. The
            // folder names contain spaces, at which an ordinary sentence could be broken.
            s.window->keyPlaces().keyFile = s.config.filePath(
                u"a folder with a rather long name/and one more below it/Tavolin/password.key"_s);
            Form5* dialog = s.connectDialog();
            shown = dialog;
            shortened = dialog->Label3;
            // Put together here word for word, path and full stop included, to be compared below
            // with the tool tip and the accessible description.
            whole = u"The first password saved makes the key that protects it, in the file "_s +
                    s.window->keyPlaces().keyFile + u'.';
        } else if (window == u"Form6"_s) {
            shown = s.userMacros();
        } else if (window == u"FileForm"_s) {
            // Wide letters: more of them than the label holds.
            const QString deep =
                u"WWWWWWWWWWWWWWWWWWWW/MMMMMMMMMMMMMMMMMMMM/WWWWWWWWWWWWWWWWWWWW"_s;
            QVERIFY(QDir().mkpath(deep));
            // The log dialog takes its starting directory from the settings, so the path has to be
            // set before the dialog is opened.
            s.window->session().settings().setProgramPath(QDir(deep).absolutePath());
            FileForm* dialog = s.logDialog();
            shown = dialog;
            shortened = dialog->Label3;
            whole = QDir(deep).absolutePath();
        }
        QVERIFY(shown);
        walk(shown, window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        // Only Form6 leaves `shortened` null: it has no text that is expected to be cut, and its
        // test ends with the walk.
        if (!shortened) {
            return;
        }
        // What does not fit is still there for a pointer and a screen reader.
        QVERIFY(shortened->text() != whole);
        QCOMPARE(shortened->toolTip(), whole);
        QCOMPARE(shortened->accessibleDescription(), whole);
        if (window == u"Form5"_s) {
            // The key's path keeps a line of its own, and loses its middle rather than its end.
            const QString keyFile = s.window->keyPlaces().keyFile;
            const QStringList lines = shortened->text().split(u'\n');
            // One single line must hold the start of the path, the ellipsis and the file's name.
            // Only the first eight characters are compared, because the cut may come anywhere
            // after them, and the end includes the full stop of the sentence, which stays attached
            // to the path.
            QVERIFY2(std::ranges::any_of(lines,
                                         [&keyFile](const QString& line) {
                                             return line.startsWith(keyFile.left(8)) &&
                                                    line.contains(QChar(0x2026)) &&
                                                    line.endsWith(u"/password.key."_s);
                                         }),
                     qPrintable(shortened->text()));
        }
        return;
    }
    // Reached by the Form1 row alone, as the other branch returns. Its faults from all the states
    // are reported together here.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

// Makes the application object and runs the tests. The class is declared in a source file, so the
// code that moc writes for it has to be included below.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
