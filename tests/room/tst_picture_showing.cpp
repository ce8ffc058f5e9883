/*
 * Checks when a room's picture is loaded, shown, marked and closed, with no window present. A Walk
 * turns each signal it connects to into a string in one list, so a test that compares the whole
 * list checks the order of the signals as well as their presence. The tests set `room`, call one
 * entry point of `showing`, then compare and empty the list with take(). Leftover events would
 * show up in the next comparison, so set-up steps are followed by a take() whose result is
 * dropped.
 */
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "room/picture_showing.h"

using namespace tavolin;
using namespace Qt::StringLiterals;

namespace {

// The picture logic of a player walking through `pictures`, what it asks of the window kept
// as readable events ("load 42 'Hall'", "found", "show without focus", "mark").
struct Walk {
    Walk() {
        QObject::connect(
            &showing, &PictureShowing::pictureLoaded,
            [this](const QImage& picture, const QString& name) {
                // A load that finds nothing still arrives as a signal, with a null picture and the
                // room's name. The event text carries the name but not the number: room 42 gives
                // "load 'Town Square'".
                events << (picture.isNull() ? u"load none '%1'"_s : u"load '%1'"_s).arg(name);
            });
        QObject::connect(&showing, &PictureShowing::pictureFound,
                         [this](bool found) { events << (found ? u"found"_s : u"not found"_s); });
        QObject::connect(&showing, &PictureShowing::showWanted, [this](bool withFocus) {
            events << (withFocus ? u"show with focus"_s : u"show without focus"_s);
        });
        QObject::connect(&showing, &PictureShowing::closeWanted, [this] { events << u"close"_s; });
        QObject::connect(&showing, &PictureShowing::markChanged,
                         [this](bool marked) { events << (marked ? u"mark"_s : u"unmark"_s); });
    }

    void addPicture(qint64 ref) {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(pictures.filePath(u"%1.BMP"_s.arg(ref)), "BMP"));
    }

    // Takes the events so far.
    QStringList take() { return std::exchange(events, {}); }

    QTemporaryDir pictures;
    // Declared after `pictures` because members are initialized in declaration order and this one
    // reads its path.
    PictureRoom room{pictures.path() + u'/', 0, {}};
    // The lambda returns a copy of `room` as it is at the time of the call, so a test can change
    // `room` between two steps and the next load sees the change.
    PictureShowing showing{[this] { return room; }};
    QStringList events;
};

}  // namespace

class TestPictureShowing : public QObject {
    Q_OBJECT
private slots:
    void aRoomWithAPictureShowsItWithoutTheFocus();
    void aRoomWithoutOneLeavesTheMark();
    void viewPictureClosesWhileMarkedAndShowsOtherwise();
    void thePictureButtonShowsWithTheFocus();
    void leavingTheWindowRemovesTheMark();
    void theRoomIsAskedForAtEveryLoad();
};

void TestPictureShowing::aRoomWithAPictureShowsItWithoutTheFocus() {
    Walk walk;
    walk.addPicture(42);
    walk.room = {walk.room.picturePath, 42, u"Town Square"_s};
    QVERIFY(walk.showing.roomChanged());
    // Here the window is shown before the mark is set; the clicks that show it with the focus give
    // "mark" first.
    QCOMPARE(walk.take(), QStringList({u"load 'Town Square'"_s, u"found"_s, u"show without focus"_s,
                                       u"mark"_s}));
    QVERIFY(walk.showing.marked());
}

void TestPictureShowing::aRoomWithoutOneLeavesTheMark() {
    Walk walk;
    walk.addPicture(42);
    walk.room = {walk.room.picturePath, 42, u"Town Square"_s};
    walk.showing.roomChanged();
    walk.take();
    // The window empties, and stays up with its mark for the next room that has a picture.
    walk.room = {walk.room.picturePath, 43, u"Alley"_s};
    QVERIFY(!walk.showing.roomChanged());
    // Neither "close" nor "unmark" may appear: a missing picture changes the contents alone.
    QCOMPARE(walk.take(), QStringList({u"load none 'Alley'"_s, u"not found"_s}));
    QVERIFY(walk.showing.marked());
}

void TestPictureShowing::viewPictureClosesWhileMarkedAndShowsOtherwise() {
    Walk walk;
    walk.addPicture(42);
    walk.room = {walk.room.picturePath, 42, u"Town Square"_s};
    walk.showing.roomChanged();
    walk.take();
    walk.showing.viewPictureClicked();
    QCOMPARE(walk.take(), QStringList({u"close"_s, u"unmark"_s}));
    walk.showing.viewPictureClicked();
    QCOMPARE(walk.take(),
             QStringList({u"load 'Town Square'"_s, u"found"_s, u"mark"_s, u"show with focus"_s}));

    // Where there is no picture nothing comes up, and the mark stays off.
    walk.showing.viewPictureClicked();
    // The click before this one found the mark set and so closed the picture. Its events are
    // dropped, and the next click starts unmarked.
    walk.take();
    walk.room = {walk.room.picturePath, 7, u"Cellar"_s};
    walk.showing.viewPictureClicked();
    QCOMPARE(walk.take(), QStringList({u"load none 'Cellar'"_s, u"not found"_s}));
    QVERIFY(!walk.showing.marked());
}

void TestPictureShowing::thePictureButtonShowsWithTheFocus() {
    Walk walk;
    walk.addPicture(5);
    walk.room = {walk.room.picturePath, 5, u"Hall"_s};
    walk.showing.roomChanged();
    walk.take();
    // Even while it is up and marked: the button brings the picture forward, never closes it.
    walk.showing.showPicture();
    // "mark" is expected again although the mark was already set.
    QCOMPARE(walk.take(),
             QStringList({u"load 'Hall'"_s, u"found"_s, u"mark"_s, u"show with focus"_s}));
}

void TestPictureShowing::leavingTheWindowRemovesTheMark() {
    Walk walk;
    walk.addPicture(5);
    walk.room = {walk.room.picturePath, 5, u"Hall"_s};
    walk.showing.roomChanged();
    walk.take();
    walk.showing.windowLeft();
    QCOMPARE(walk.take(), QStringList{u"unmark"_s});
    // View > Picture shows it again rather than closing a window that is not marked.
    walk.showing.viewPictureClicked();
    // The last event is enough to tell the two outcomes apart: a click that closes ends with
    // "unmark".
    QCOMPARE(walk.take().last(), u"show with focus"_s);
}

void TestPictureShowing::theRoomIsAskedForAtEveryLoad() {
    Walk walk;
    QTemporaryDir other;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(other.filePath(u"9.BMP"_s), "BMP"));
    walk.room = {walk.room.picturePath, 9, u"Tower"_s};
    // The first directory holds no 9.BMP, so this load fails. Afterwards the path alone changes,
    // with number and name as before, and the same call succeeds: neither the old path nor the
    // failure may be remembered.
    QVERIFY(!walk.showing.roomChanged());
    walk.room.picturePath = other.path() + u'/';
    QVERIFY(walk.showing.roomChanged());
}

// No GUI application is created. QImage works without one; a QPixmap would not.
QTEST_GUILESS_MAIN(TestPictureShowing)
#include "tst_picture_showing.moc"
