#include <QSignalSpy>
#include <QTest>

#include "session/lag_watch.h"

using namespace tavolin;
using lag_meter::Colour;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(tavolin::lag_meter::Colour)

namespace {

// Plays `events` on `watch`, one word each: "owe" (a command owing a reply), "tick", "answer"
// (the server's answer after its wait), "marked" (the answer to the oldest round-trip mark),
// "unmarked" / "unmarkable" (replies found unmarked on a line that can / cannot mark round
// trips), "reset", "setup" (the set-up lines sent), "ended" (the call ended). "tickN" ticks N
// times.
void play(LagWatch& watch, const QString& events, int* marksAsked = nullptr) {
    for (const QString& event : events.split(u' ', Qt::SkipEmptyParts)) {
        if (event == u"owe") {
            watch.replyOwed([marksAsked] {
                if (marksAsked != nullptr) {
                    ++*marksAsked;
                }
                return true;
            });
        } else if (event.startsWith(u"tick")) {
            const int ticks = event.size() > 4 ? event.sliced(4).toInt() : 1;
            for (int i = 0; i < ticks; ++i) {
                watch.tick();
            }
        } else if (event == u"answer") {
            watch.answerReceived(watch.meter().answerOneReply());
        } else if (event == u"marked") {
            watch.roundTripMarked();
        } else if (event == u"unmarked" || event == u"unmarkable") {
            watch.meter().stopMeasuring();
            watch.repliesUnmarked(event == u"unmarked");
        } else if (event == u"reset") {
            watch.reset();
        } else if (event == u"setup") {
            watch.setUpSent();
            watch.meter().startMeasuring();
        } else if (event == u"ended") {
            watch.callEnded();
        } else {
            QFAIL(qPrintable(u"no such event: "_s + event));
        }
    }
}

}  // namespace

class TestLagWatch : public QObject {
    Q_OBJECT
private slots:
    void eventsBecomeCaptionAndColour_data();
    void eventsBecomeCaptionAndColour();
    void toldOnceForEachChange();
    void roundTripsAreMarkedAndAnswered();
};

void TestLagWatch::eventsBecomeCaptionAndColour_data() {
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<Colour>("colour");
    const QString rest = lag_meter::restCaption();
    QTest::newRow("at rest") << QString() << rest << Colour::Grey;
    QTest::newRow("no reply owed, no count") << u"tick5"_s << rest << Colour::Grey;
    QTest::newRow("counting") << u"owe tick3"_s << lag_meter::caption(3) << Colour::Grey;
    QTest::newRow("yellow from 30") << u"owe tick30"_s << lag_meter::caption(30) << Colour::Yellow;
    QTest::newRow("red from 60") << u"owe tick61"_s << lag_meter::caption(61) << Colour::Red;
    QTest::newRow("the answer greys, the wait stays")
        << u"owe tick31 answer tick"_s << lag_meter::caption(31) << Colour::Grey;
    QTest::newRow("a reset greys and stops, the caption stays")
        << u"owe tick40 reset tick"_s << lag_meter::caption(40) << Colour::Grey;
    QTest::newRow("the call's end rests") << u"owe tick61 ended tick"_s << rest << Colour::Grey;
    QTest::newRow("unmarked and no round trips")
        << u"owe tick30 unmarkable owe tick"_s << lag_meter::unmeasuredCaption() << Colour::Grey;
    QTest::newRow("unmarked, round trips measured instead")
        << u"owe tick2 unmarked"_s << rest << Colour::Grey;
    QTest::newRow("the set-up measures anew") << u"unmarkable setup"_s << rest << Colour::Grey;
    QTest::newRow("the set-up keeps a wait being measured")
        << u"owe tick3 setup"_s << lag_meter::caption(3) << Colour::Grey;
}

void TestLagWatch::eventsBecomeCaptionAndColour() {
    QFETCH(QString, events);
    QFETCH(QString, caption);
    QFETCH(Colour, colour);
    LagWatch watch;
    QSignalSpy told(&watch, &LagWatch::changed);
    play(watch, events);
    QCOMPARE(watch.caption(), caption);
    QCOMPARE(watch.colour(), colour);
    // Whoever follows the one signal from the start shows the same.
    if (!told.isEmpty()) {
        QCOMPARE(told.last().at(0).toString(), caption);
        QCOMPARE(told.last().at(1).value<Colour>(), colour);
    } else {
        QCOMPARE(caption, lag_meter::restCaption());
        QCOMPARE(colour, Colour::Grey);
    }
}

void TestLagWatch::toldOnceForEachChange() {
    LagWatch watch;
    QSignalSpy told(&watch, &LagWatch::changed);
    play(watch, u"owe tick29"_s);
    QCOMPARE(told.count(), 29);
    play(watch, u"tick"_s);
    QCOMPARE(told.count(), 30);
    QCOMPARE(told.last().at(1).value<Colour>(), Colour::Yellow);
    // The answer greys the field in one change; the wait's caption stays.
    play(watch, u"answer"_s);
    QCOMPARE(told.count(), 31);
    QCOMPARE(told.last().at(0).toString(), lag_meter::caption(30));
    // Nothing changes: nothing is told.
    play(watch, u"reset tick answer"_s);
    QCOMPARE(told.count(), 31);
}

void TestLagWatch::roundTripsAreMarkedAndAnswered() {
    LagWatch watch;
    int marks = 0;
    play(watch, u"owe unmarked"_s, &marks);
    QCOMPARE(marks, 0);  // a reply owed while replies were marked asks for no mark
    play(watch, u"owe tick4"_s, &marks);
    QCOMPARE(marks, 1);
    QCOMPARE(watch.meter().PendingReplies(), 1);
    QCOMPARE(watch.caption(), lag_meter::caption(4));
    play(watch, u"owe tick answer"_s, &marks);
    QCOMPARE(marks, 2);
    QCOMPARE(watch.meter().PendingReplies(), 2);  // the server's answers count no reply now
    play(watch, u"marked"_s, &marks);
    QCOMPARE(watch.meter().PendingReplies(), 1);
    QCOMPARE(watch.caption(), lag_meter::caption(5));
    // A mark asked before the call changed is answered in vain.
    watch.callChanged();
    play(watch, u"marked tick"_s, &marks);
    QCOMPARE(watch.meter().PendingReplies(), 1);
    QCOMPARE(watch.caption(), lag_meter::caption(1));
}

QTEST_GUILESS_MAIN(TestLagWatch)
#include "tst_lag_watch.moc"
