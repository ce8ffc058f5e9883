/*
 * Checks that the zoom scales the main windows, their dialogs and their fonts, whether it comes
 * from keys, the View menu, the settings or another window. Positions are written as the design's
 * twips; placedAt(), sizedAt() and fontAt() compare them with what a given percentage should show.
 * mainWindowFault() runs these over the main window and returns the first thing out of place, or
 * an empty string, so a failed comparison against QString() says what is wrong.
 */
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <cmath>

#include "macros/form6.h"
#include "session_fixture.h"
#include "settings/settings_file.h"
#include "window_helpers.h"
#include "working_settings.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;

namespace {

// Fifteen twips make one pixel at 100 percent. Left and top count from the parent widget, as
// geometry() does.
struct Twips {
    int left, top, width, height;
};

// Whether `actual` is `twips` at `percent`: at the design size its exact pixels, at any other
// size within a pixel of the exact share.
bool placedAt(const QRect& actual, Twips twips, int percent) {
    if (percent == 100) {
        return actual ==
               QRect(twips.left / 15, twips.top / 15, twips.width / 15, twips.height / 15);
    }
    const auto near = [percent](int pixels, int twipsValue) {
        // 1500 is 15 twips a pixel times 100 percent. 375 twips at 125 percent come to 31.25
        // pixels, so 31 and 32 both pass.
        return std::abs(pixels - twipsValue * percent / 1500.0) <= 1.0;
    };
    return near(actual.x(), twips.left) && near(actual.y(), twips.top) &&
           near(actual.width(), twips.width) && near(actual.height(), twips.height);
}

bool sizedAt(const QSize& actual, int widthTwips, int heightTwips, int percent) {
    // Both rectangles start at 0,0, so only width and height can differ.
    return placedAt(QRect(QPoint(), actual), {0, 0, widthTwips, heightTwips}, percent);
}

bool fontAt(const QWidget* widget, double designPoints, int percent) {
    // 8.25 points at 125 percent are 10.3125. A font sized in pixels fails, since pointSizeF() is
    // then -1.
    return std::abs(widget->font().pointSizeF() - designPoints * percent / 100.0) < 0.01;
}

// Presses the zoom keys `keys` ("+", "=", "-", "0", each with Ctrl) where the focus is.
void pressZoomKeys(const QString& keys) {
    for (const QChar key : keys) {
        const Qt::Key code = key == u'+'   ? Qt::Key_Plus
                             : key == u'=' ? Qt::Key_Equal
                             : key == u'-' ? Qt::Key_Minus
                                           : Qt::Key_0;
        // The focus widget is looked up anew for each key and must not be null, so a caller needs
        // a window that has the focus.
        QTest::keyClick(QApplication::focusWidget(), code, Qt::ControlModifier);
    }
}

// The main window's controls at `percent`, the first place where a fault would show.
QString mainWindowFault(Form1& window, int percent) {
    // The buttons of Command14 stand 840 twips apart, so number 8 begins at 1320 + 840 * 8 = 8040
    // twips, which is pixel 536 at 100 percent.
    const struct {
        const char* name;
        QWidget* widget;
        Twips twips;
    } controls[] = {
        {"output box", window.Text2, {135, 720, 8775, 4815}},
        {"input line", window.Text1, {120, 5880, 8790, 375}},
        {"Send", window.Command29, {8040, 5880, 735, 375}},
        {"first quick command", window.Command13[0], {1320, 0, 855, 375}},
        {"last user macro", window.Command14[8], {1320 + 840 * 8, 360, 855, 375}},
        {"direction pad", window.Frame1, {5550, 750, 3015, 1455}},
        {"Up in the pad", window.Command1[8], {1680, 240, 615, 375}},
        {"status strip", window.Image1, {840, 5520, 8100, 375}},
    };
    for (const auto& control : controls) {
        if (!placedAt(control.widget->geometry(), control.twips, percent)) {
            return QString::fromLatin1(control.name) + QStringLiteral(" at ") +
                   QVariant(control.widget->geometry()).toString();
        }
    }
    if (!sizedAt(window.centralWidget()->size(), 9000, 6330, percent)) {
        return QStringLiteral("client area");
    }
    if (!fontAt(window.Text2, 8.25, percent) || !fontAt(window.Label1, 9.75, percent) ||
        !fontAt(window.Label6, 8.25, percent)) {
        return QStringLiteral("fonts");
    }
    return {};
}

}  // namespace

class TestZoomWindows : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnUnexpectedWarnings(); }
    void keysZoomTheMainWindow_data();
    void keysZoomTheMainWindow();
    void menuZoomsOpenAndNewDialogs();
    void zoomIsRememberedAcrossARestart();
    void everyMainWindowFollowsTheZoom();
};

void TestZoomWindows::keysZoomTheMainWindow_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("percent");

    QTest::newRow("none: the design's pixels") << QString() << 100;
    QTest::newRow("in") << u"+"_s << 110;
    QTest::newRow("in with = as on a plain keyboard") << u"=="_s << 125;
    QTest::newRow("in to 150") << u"+++"_s << 150;
    QTest::newRow("in to 175") << u"++++"_s << 175;
    // Seven presses must stop at 200, and four out at 80 below, instead of running past the ends.
    QTest::newRow("in past the largest") << u"+++++++"_s << 200;
    QTest::newRow("out") << u"-"_s << 90;
    QTest::newRow("out past the smallest") << u"----"_s << 80;
    QTest::newRow("in, then actual size") << u"+++0"_s << 100;
    // Steps in and out go through the same sizes, so equal numbers of them end on exactly 100.
    QTest::newRow("out, in and in") << u"--++"_s << 100;
}

void TestZoomWindows::keysZoomTheMainWindow() {
    QFETCH(QString, keys);
    QFETCH(int, percent);

    ReadySession s;
    // The direction pad is among the controls measured, so it is shown before the zoom.
    QVERIFY(popUpMenu(*s.window, s.window->View));
    chooseFromMenu(s.window->View, s.window->ViewDirections);
    QTRY_VERIFY(s.window->Frame1->isVisible());
    s.focusInputLine();
    pressZoomKeys(keys);
    QCOMPARE(mainWindowFault(*s.window, percent), QString());
    // Each command is enabled only where it would change something: at 200 no Zoom In, at 80 no
    // Zoom Out, at 100 no Actual Size.
    QCOMPARE(s.window->ViewZoomIn->isEnabled(), percent < 200);
    QCOMPARE(s.window->ViewZoomOut->isEnabled(), percent > 80);
    QCOMPARE(s.window->ViewActualSize->isEnabled(), percent != 100);

    // The box and its font grow together: a row holds 80 characters at every size, and they
    // fit in it.
    const QString row(80, u'x');
    const QString lines = row + u"\r\n"_s + row + u"y\r\n"_s;
    s.receive(lines.toLatin1());
    // The lines are 80 and 81 characters long. With 79 columns the first would wrap too, and with
    // 81 the second would not, so equal rows pin the width at 80.
    OutputModel eighty(80);
    eighty.addLine(row, true);
    eighty.addLine(row + u'y', true);
    QCOMPARE(s.window->outputModel().screenRows(), eighty.screenRows());
    QVERIFY(QFontMetrics(s.window->Text2->font()).horizontalAdvance(row) <
            s.window->Text2->viewport()->width());

    // The settings are read afresh from disk; a file with no zoom in it counts as 100.
    const LoadedSettings stored = SettingsFile(QDir::currentPath()).LoadSettings().settings;
    QCOMPARE(stored.zoomPercent.value_or(100), percent);
}

void TestZoomWindows::menuZoomsOpenAndNewDialogs() {
    ReadySession s;
    for (int i = 0; i < 2; ++i) {
        QVERIFY(popUpMenu(*s.window, s.window->View));
        chooseFromMenu(s.window->View, s.window->ViewZoomIn);
    }
    QCOMPARE(mainWindowFault(*s.window, 125), QString());

    // A dialog opened at a zoom is laid out at it.
    QVERIFY(popUpMenu(*s.window, s.window->Edit));
    chooseFromMenu(s.window->Edit, s.window->EditUserMacros);
    QTRY_VERIFY(s.window->userMacros() && s.window->userMacros()->isVisible());
    Form6* macros = s.window->userMacros();
    const auto macrosAt = [macros](int percent) {
        return sizedAt(macros->size(), 3015, 2220, percent) &&
               placedAt(macros->Command1->geometry(), {1680, 240, 1215, 375}, percent) &&
               placedAt(macros->Command4->geometry(), {1680, 1680, 1215, 375}, percent) &&
               fontAt(macros, 8.25, percent);
    };
    QVERIFY(macrosAt(125));
    // A message box sizes itself to its text, in a font at the zoom.
    QTest::mouseClick(s.window->Command13[1], Qt::LeftButton);
    QTRY_VERIFY(s.messageBox());
    QVERIFY(fontAt(s.messageBox(), QApplication::font().pointSizeF(), 125));
    s.messageBox()->accept();
    QTRY_VERIFY(!s.messageBox());

    // One that is open follows the main window, back to the design's very pixels.
    QVERIFY(popUpMenu(*s.window, s.window->View));
    chooseFromMenu(s.window->View, s.window->ViewZoomOut);
    QCOMPARE(mainWindowFault(*s.window, 110), QString());
    // The dialog is not opened again and nothing here waits for it, so it must be laid out anew by
    // the time chooseFromMenu() returns.
    QVERIFY(macrosAt(110));
    QVERIFY(popUpMenu(*s.window, s.window->View));
    chooseFromMenu(s.window->View, s.window->ViewActualSize);
    QCOMPARE(mainWindowFault(*s.window, 100), QString());
    QVERIFY(macrosAt(100));
}

void TestZoomWindows::zoomIsRememberedAcrossARestart() {
    ReadySession s;
    pressZoomKeys(u"+++"_s);
    QCOMPARE(mainWindowFault(*s.window, 150), QString());
    // The first window is destroyed before the second is made, so no living window can pass the
    // zoom on.
    s.window.reset();

    s.window = std::make_unique<Form1>(workingSettings());
    s.window->start();
    QTRY_VERIFY(s.dialog() && s.dialog()->isVisible());
    QCOMPARE(mainWindowFault(*s.window, 150), QString());
    // The port dialog of start-up is opened at the zoom too.
    QVERIFY(sizedAt(s.dialog()->size(), 4110 + 3000, 2805, 150));
    QVERIFY(placedAt(s.dialog()->Command1->geometry(), {2760 + 3000, 1800, 1215, 435}, 150));
    QVERIFY(fontAt(s.dialog(), 8.25, 150));
}

void TestZoomWindows::everyMainWindowFollowsTheZoom() {
    ReadySession s;
    // A second main window on the program's one settings store, its port dialog open.
    Form1 other(workingSettings());
    other.start();
    QTRY_VERIFY(other.portDialog() && other.portDialog()->isVisible());
    for (int i = 0; i < 2; ++i) {
        QVERIFY(popUpMenu(*s.window, s.window->View));
        chooseFromMenu(s.window->View, s.window->ViewZoomIn);
    }
    QCOMPARE(mainWindowFault(*s.window, 125), QString());
    QCOMPARE(mainWindowFault(other, 125), QString());
    QVERIFY(sizedAt(other.portDialog()->size(), 4110 + 3000, 2805, 125));

    // Either window may zoom both, back to the design's very pixels.
    other.portDialog()->reject();
    QVERIFY(popUpMenu(other, other.View));
    chooseFromMenu(other.View, other.ViewActualSize);
    QCOMPARE(mainWindowFault(other, 100), QString());
    QCOMPARE(mainWindowFault(*s.window, 100), QString());
    // The zoom came from the other window, yet this one's menu has to follow too.
    QVERIFY(!s.window->ViewActualSize->isEnabled());
}

QTEST_MAIN(TestZoomWindows)
#include "tst_zoom_windows.moc"
