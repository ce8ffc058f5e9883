/*
 * Exercises DirectoryEntries, a flat one-column list of one directory's files, drawn from a
 * QFileSystemModel. A test makes files in a temporary directory, points the entries at it and
 * compares the names shown. The file system model gathers its contents in the background, so after
 * a change the tests poll with QTRY_COMPARE before they check anything that depends on the rows.
 * Some tests put a QListView on top, to see that selection, layout and accessibility follow the
 * same rows.
 */
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include "log/directory_entries.h"
#include "window_helpers.h"

using namespace tavolin;
using namespace Qt::StringLiterals;

namespace {

// Creates an empty file, or empties one that is there; the file closes when the function returns.
// False means it could not be opened.
bool touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// The log files of a directory, listed as the log dialog lists them, and checked throughout by
// Qt's model tester.
struct Listing {
    // The members are already built when this runs, so the filters reach a model that entries is
    // attached to. With name filter disabling off, a file that does not match is left out instead
    // of being shown greyed.
    Listing() {
        files.setFilter(QDir::Files);
        files.setNameFilterDisables(false);
        files.setNameFilters({u"*.txt"_s});
    }

    // Takes the rows as they are now without waiting, so callers wrap it in QTRY_COMPARE while the
    // model may still be loading.
    QStringList names() const {
        QStringList shown;
        for (int row = 0; row < entries.rowCount(); ++row) {
            shown << entries.index(row, 0).data().toString();
        }
        return shown;
    }

    // The order of these three matters: entries takes the address of files, and tester that of
    // entries. They are destroyed in reverse, so neither loses its model early.
    QFileSystemModel files;
    DirectoryEntries entries{&files};
    QAbstractItemModelTester tester{&entries,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest};
};

}  // namespace

class TestDirectoryEntries : public QObject {
    Q_OBJECT
private slots:
    void init() { tavolin::testing::failOnUnexpectedWarnings(); }
    void listsOneDirectoryFlat();
    void followsFilesMadeAndRemoved();
    void aChosenEntryStaysChosenWhenSorted();
    void anotherDirectory();
    void anotherModel();
    void screenReadersSeeEveryEntry();
};

void TestDirectoryEntries::listsOneDirectoryFlat() {
    QTemporaryDir here;
    QVERIFY(touch(here.filePath(u"b.txt"_s)) && touch(here.filePath(u"a.txt"_s)) &&
            touch(here.filePath(u"other.log"_s)));
    // The nested c.txt matches the name filter too, so its absence below shows that the listing
    // does not descend into subdirectories.
    QVERIFY(QDir(here.path()).mkpath(u"sub"_s) && touch(here.filePath(u"sub/c.txt"_s)));
    Listing listing;
    listing.entries.setDirectory(here.path());
    QTRY_COMPARE(listing.names(), QStringList({u"a.txt"_s, u"b.txt"_s}));
    QCOMPARE(listing.entries.columnCount(), 1);
    QVERIFY(!listing.entries.index(0, 1).isValid());
    QVERIFY(!listing.entries.index(0, 0).parent().isValid());
    QVERIFY(!listing.entries.hasChildren(listing.entries.index(0, 0)));
    QCOMPARE(listing.entries.filePath(listing.entries.index(1, 0)), here.filePath(u"b.txt"_s));
    QCOMPARE(listing.entries.fileName(listing.entries.index(0, 0)), u"a.txt"_s);
}

void TestDirectoryEntries::followsFilesMadeAndRemoved() {
    QTemporaryDir here;
    QVERIFY(touch(here.filePath(u"a.txt"_s)));
    Listing listing;
    listing.entries.setDirectory(here.path());
    QTRY_COMPARE(listing.names(), QStringList{u"a.txt"_s});
    QVERIFY(touch(here.filePath(u"c.txt"_s)));
    QTRY_COMPARE(listing.names(), QStringList({u"a.txt"_s, u"c.txt"_s}));
    QVERIFY(QFile::remove(here.filePath(u"a.txt"_s)));
    QTRY_COMPARE(listing.names(), QStringList{u"c.txt"_s});
}

// Sorts the source model, not the entries, so the new order has to pass through to the view. The
// chosen a.txt moves from row 0 to row 2 and must still be the current one.
void TestDirectoryEntries::aChosenEntryStaysChosenWhenSorted() {
    QTemporaryDir here;
    for (const QString& name : {u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}) {
        QVERIFY(touch(here.filePath(name)));
    }
    Listing listing;
    QListView list;
    list.setModel(&listing.entries);
    listing.entries.setDirectory(here.path());
    QTRY_COMPARE(listing.names(), QStringList({u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}));
    list.setCurrentIndex(listing.entries.index(0, 0));
    listing.files.sort(0, Qt::DescendingOrder);
    QTRY_COMPARE(listing.names(), QStringList({u"c.txt"_s, u"b.txt"_s, u"a.txt"_s}));
    QCOMPARE(list.currentIndex().data().toString(), u"a.txt"_s);
    QCOMPARE(list.currentIndex().row(), 2);
}

void TestDirectoryEntries::anotherDirectory() {
    QTemporaryDir here;
    QVERIFY(QDir(here.path()).mkpath(u"two"_s));
    QVERIFY(touch(here.filePath(u"1.txt"_s)) && touch(here.filePath(u"two/2.txt"_s)));
    Listing listing;
    QListView list;
    list.setModel(&listing.entries);
    listing.entries.setDirectory(here.path());
    QTRY_COMPARE(listing.names(), QStringList{u"1.txt"_s});
    list.setCurrentIndex(listing.entries.index(0, 0));
    listing.entries.setDirectory(here.filePath(u"two"_s));
    QTRY_COMPARE(listing.names(), QStringList{u"2.txt"_s});
    QVERIFY(!list.currentIndex().isValid());  // the entry chosen before is gone
    // The directory listed before is not followed any more. The watcher tells of changes in
    // the order they were made, so once a file made and removed after it in the listed
    // directory came and went, the change in the other directory would have shown.
    QVERIFY(touch(here.filePath(u"3.txt"_s)));
    QVERIFY(touch(here.filePath(u"two/4.txt"_s)));
    QTRY_COMPARE(listing.names(), QStringList({u"2.txt"_s, u"4.txt"_s}));
    QVERIFY(QFile::remove(here.filePath(u"two/4.txt"_s)));
    QTRY_VERIFY(!listing.names().contains(u"4.txt"_s));
    // Compared without waiting, because by now the news of 3.txt would have arrived; a listing
    // that still followed the old directory would fail here.
    QCOMPARE(listing.names(), QStringList{u"2.txt"_s});
}

void TestDirectoryEntries::anotherModel() {
    QTemporaryDir here;
    QVERIFY(QDir(here.path()).mkpath(u"two"_s));
    QVERIFY(touch(here.filePath(u"1.txt"_s)) && touch(here.filePath(u"two/2.txt"_s)));
    Listing listing;
    QListView list;
    list.setModel(&listing.entries);
    list.show();
    listing.entries.setDirectory(here.filePath(u"two"_s));
    QTRY_COMPARE(listing.names(), QStringList{u"2.txt"_s});
    // Declared last and so destroyed first: entries and the view outlive this model. It has no
    // name filter, only QDir::Files, which keeps the folder "two" out of the listing.
    QFileSystemModel fresh;
    fresh.setFilter(QDir::Files);
    listing.entries.setSourceModel(&fresh);
    // Checked at once: changing the source drops the old rows and lists nothing until a directory
    // is set again.
    QCOMPARE(listing.entries.rowCount(), 0);
    listing.entries.setDirectory(here.path());
    // What the new model finds reaches the list shown.
    QTRY_COMPARE(listing.names(), QStringList{u"1.txt"_s});
    // Rows in the model are not enough: the view must have laid the entry out, so that the centre
    // of its rectangle leads back to a valid index. The view lays out late, hence the wait.
    QTRY_VERIFY(list.indexAt(list.visualRect(listing.entries.index(0, 0)).center()).isValid());
    QVERIFY(touch(here.filePath(u"4.txt"_s)));
    QTRY_COMPARE(listing.names(), QStringList({u"1.txt"_s, u"4.txt"_s}));
    QTRY_VERIFY(list.indexAt(list.visualRect(listing.entries.index(1, 0)).center()).isValid());
}

void TestDirectoryEntries::screenReadersSeeEveryEntry() {
    QTemporaryDir here;
    QStringList names;
    for (int i = 1; i <= 5; ++i) {
        names << u"tvlog00%1.txt"_s.arg(i);
        QVERIFY(touch(here.filePath(names.last())));
    }
    Listing listing;
    QListView list;
    list.setModel(&listing.entries);
    listing.entries.setDirectory(here.path());
    QTRY_COMPARE(listing.names(), names);
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&list);
    QVERIFY(shown);
    QCOMPARE(shown->childCount(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QAccessibleInterface* entry = shown->child(i);
        QVERIFY(entry);
        QCOMPARE(entry->role(), QAccessible::ListItem);
        QCOMPARE(entry->text(QAccessible::Name), names[i]);
    }
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file,
// not in a header.
QTEST_MAIN(TestDirectoryEntries)
#include "tst_directory_entries.moc"
