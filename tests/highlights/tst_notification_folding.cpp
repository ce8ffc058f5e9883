/*
 * Checks how lines are folded into desktop notifications, using NotificationFolding alone with
 * times passed in as numbers, so nothing waits on a real clock or needs a notification service. A
 * table of scripted steps is replayed against a fresh object for each row, and the notices taken
 * out are compared as text. A second test feeds a long flood and checks the spacing, number and
 * line counts of what comes out. In both, lines go in through add and come out through take, with
 * dueAt telling when a take will give something.
 */
#include <QTest>
#include <numeric>

#include "highlights/notification_folding.h"

using namespace tavolin;
using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

class TestNotificationFolding : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once to fill the table, then runs folding once for each row.
    void folding_data();
    void folding();
    void floodGoesOutAFewASecond();
};

namespace {

// A notice as the tests write it: "new" or "change", the summary, and the body.
QString written(const NotificationFolding::Notice& notice) {
    return (notice.replacesLast ? u"change "_s : u"new "_s) + notice.summary + u": "_s +
           notice.body;
}

}  // namespace

void TestNotificationFolding::folding_data() {
    // Each step: "add <ms> <line>", "take <ms>" or "forget".
    QTest::addColumn<QStringList>("steps");
    // What the takes gave, in order.
    QTest::addColumn<QStringList>("notices");

    QTest::newRow("lines 15 s apart stay apart")
        << QStringList{u"add 0 Al pages"_s, u"take 0"_s, u"add 15000 Bo pages"_s, u"take 15000"_s}
        << QStringList{u"new Tavolin: Al pages"_s, u"new Tavolin: Bo pages"_s};
    // The first notice went at 0, so takes at 100 and 499 give nothing and 500 does. The gap then
    // runs from 500: 800 is too early, 1000 is not.
    QTest::newRow("a burst joins the first, saying how many")
        << QStringList{u"add 0 a"_s,  u"take 0"_s,    u"add 100 b"_s, u"take 100"_s, u"take 499"_s,
                       u"take 500"_s, u"add 600 c"_s, u"take 800"_s,  u"take 1000"_s}
        << QStringList{u"new Tavolin: a"_s, u"change Tavolin (2 lines): a\nb"_s,
                       u"change Tavolin (3 lines): a\nb\nc"_s};
    // At 1999 b still joins a; at 2000 c starts anew, although the last change was only 1 ms
    // earlier. It can go at 1999 + 500 = 2499.
    QTest::newRow("the spell is counted from the first line")
        << QStringList{u"add 0 a"_s,   u"take 0"_s,     u"add 1999 b"_s,
                       u"take 1999"_s, u"add 2000 c"_s, u"take 2499"_s}
        << QStringList{u"new Tavolin: a"_s, u"change Tavolin (2 lines): a\nb"_s,
                       u"new Tavolin: c"_s};
    QTest::newRow("a line not told yet takes what comes while it waits")
        << QStringList{u"add 0 a"_s, u"add 3000 b"_s, u"take 3000"_s}
        << QStringList{u"new Tavolin (2 lines): a\nb"_s};
    // The take at 2100 gives the change holding b, though c is already waiting. That restarts the
    // gap, so c goes at 2600, not 2599.
    QTest::newRow("a change still owed goes before the next notification")
        << QStringList{u"add 0 a"_s,   u"take 0"_s,    u"add 100 b"_s, u"add 2100 c"_s,
                       u"take 2100"_s, u"take 2599"_s, u"take 2600"_s, u"take 9000"_s}
        << QStringList{u"new Tavolin: a"_s, u"change Tavolin (2 lines): a\nb"_s,
                       u"new Tavolin: c"_s};
    QTest::newRow("forgotten: the next line is a new notification")
        << QStringList{u"add 0 a"_s,   u"take 0"_s,     u"add 100 b"_s, u"forget"_s,
                       u"take 1000"_s, u"add 1100 c"_s, u"take 1100"_s}
        << QStringList{u"new Tavolin: a"_s, u"new Tavolin: c"_s};

    const QString long1(390, u'x');
    const QString long2(20, u'y');
    // The body stops at 400 characters: 390 + 1 for the line break + 6 + 3 dots. The later z
    // changes only the count.
    QTest::newRow("a full body is cut; the count goes on")
        << QStringList{u"add 0 "_s + long1, u"add 1 "_s + long2, u"take 1"_s, u"add 300 z"_s,
                       u"take 501"_s}
        << QStringList{
               u"new Tavolin (2 lines): "_s + long1 + u'\n' + QString(6, u'y') + u"..."_s,
               u"change Tavolin (3 lines): "_s + long1 + u'\n' + QString(6, u'y') + u"..."_s};
    QTest::newRow("one line too long")
        << QStringList{u"add 0 "_s + QString(500, u'w'), u"take 0"_s}
        << QStringList{u"new Tavolin: "_s + QString(397, u'w') + u"..."_s};
}

void TestNotificationFolding::folding() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, notices);
    NotificationFolding folding;
    QStringList taken;
    for (const QString& step : steps) {
        const QStringList parts = step.split(u' ');
        if (parts[0] == u"add") {
            // Everything after the second space is the line, so "Al pages" stays whole.
            folding.add(u"Tavolin"_s, step.section(u' ', 2), milliseconds(parts[1].toInt()));
        } else if (parts[0] == u"take") {
            const milliseconds now(parts[1].toInt());
            // Read before the take, which can change what is due.
            const std::optional<milliseconds> due = folding.dueAt();
            const std::optional<NotificationFolding::Notice> notice = folding.take(now);
            // Due is when a take gives one.
            QCOMPARE(notice.has_value(), due.has_value() && *due <= now);
            if (notice) {
                taken << written(*notice);
            }
        } else {
            folding.forget();
            QVERIFY(!folding.dueAt());
        }
    }
    // A take that gives nothing adds no entry, so a surplus or absent notice fails here too.
    QCOMPARE(taken, notices);
}

// A line every 10 ms for ten seconds, each notice sent as soon as it may be: two a second at most,
// a new notification at most once a spell, and every line counted in one of them.
void TestNotificationFolding::floodGoesOutAFewASecond() {
    NotificationFolding folding;
    QList<milliseconds> sent;
    QList<int> counts;  // the lines each notification says it holds
    const auto told = [&](const NotificationFolding::Notice& notice, milliseconds now) {
        sent << now;
        // "Tavolin (3 lines)" is cut to "3 lines)" and then to 3; a summary without a count stands
        // for one line.
        const int count = notice.summary == u"Tavolin"_s
                              ? 1
                              : notice.summary.section(u'(', 1).section(u' ', 0, 0).toInt();
        if (notice.replacesLast) {
            QVERIFY(!counts.isEmpty() && count > counts.back());
            // A change's count includes the lines told before, so it replaces the old number: 1
            // and then 2 means 2 lines, not 3.
            counts.back() = count;
        } else {
            counts << count;
        }
    };
    int lines = 0;
    // Both ends are included, so 1001 lines are added. A take at every millisecond lets a notice
    // out at the moment it falls due.
    for (int now = 0; now <= 10000; ++now) {
        if (now % 10 == 0) {
            folding.add(u"Tavolin"_s, u"line %1"_s.arg(++lines), milliseconds(now));
        }
        if (const auto notice = folding.take(milliseconds(now))) {
            told(*notice, milliseconds(now));
        }
    }
    // What is still owed goes when it falls due.
    while (const std::optional<milliseconds> due = folding.dueAt()) {
        // Each take must give a notice, or the same due time could keep this loop going forever.
        const auto notice = folding.take(*due);
        QVERIFY(notice);
        told(*notice, *due);
    }
    for (qsizetype i = 1; i < sent.size(); ++i) {
        QVERIFY(sent[i] - sent[i - 1] >= NotificationFolding::LeastGap);
    }
    // At most two in any second.
    for (qsizetype i = 2; i < sent.size(); ++i) {
        // Compares each notice with the one two before it: times of 0, 500 and 1000 just pass.
        QVERIFY2(sent[i] - sent[i - 2] >= milliseconds(1000),
                 qPrintable(u"%1 ms, %2 ms, %3 ms"_s.arg(sent[i - 2].count())
                                .arg(sent[i - 1].count())
                                .arg(sent[i].count())));
    }
    // The 1 added is for the notification that starts at time 0; a spell count of 2000 allows 5 +
    // 1 = 6.
    QVERIFY(counts.size() <= 10000 / NotificationFolding::FoldSpell.count() + 1);
    QCOMPARE(std::accumulate(counts.begin(), counts.end(), 0), lines);
}

QTEST_MAIN(TestNotificationFolding)
#include "tst_notification_folding.moc"
