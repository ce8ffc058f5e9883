#include <QDBusConnection>
#include <QTest>

#include "highlights/desktop_notifier.h"
#include "notification_service.h"

using namespace tavolin;
using namespace tavolin::testing;
using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// The notifier on a private bus with a notification service of the test's own, its time told
// by the test.
class TestDesktopNotifier : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pagesApartStayApart();
    void burstJoinsTheFirst();
    void restartedServiceIsAskedAgain_data();
    void restartedServiceIsAskedAgain();

private:
    DesktopNotifier& notifier() {
        if (!notifier_) {
            notifier_ = std::make_unique<DesktopNotifier>(
                QDBusConnection::connectToBus(QString::fromUtf8(bus_.address()), u"notifier"_s),
                nullptr, [this] { return now_; });
        }
        return *notifier_;
    }

    PrivateBus bus_;
    FakeNotifications fake_;
    std::unique_ptr<DesktopNotifier> notifier_;
    milliseconds now_{0};
};

void TestDesktopNotifier::initTestCase() {
    if (!bus_.missing().isEmpty()) {
        QSKIP(qPrintable(bus_.missing()));
    }
}

// Each test begins with the service of the test's own on the bus, and one notifier that has
// asked nothing yet.
void TestDesktopNotifier::init() {
    bus_.withdraw(u"restarted"_s);
    bus_.withdraw(u"fake"_s);
    QVERIFY(bus_.offer(fake_, u"fake"_s));
    fake_.capabilities.clear();
    fake_.clear();
    notifier_.reset();
    now_ = milliseconds(0);
}

// A player away for a while finds every page: each one its own notification, and a line soon
// after one of them joins that one, by the number the service gave it.
void TestDesktopNotifier::pagesApartStayApart() {
    notifier().notify(u"Tavolin"_s, u"Al pages, \"one\""_s);
    QTRY_COMPARE(fake_.bodies.size(), 1);
    now_ = milliseconds(15000);
    notifier().notify(u"Tavolin"_s, u"Bo pages, \"two\""_s);
    QTRY_COMPARE(fake_.bodies.size(), 2);
    QCOMPARE(fake_.bodies, (QStringList{u"Al pages, \"one\""_s, u"Bo pages, \"two\""_s}));
    QCOMPARE(fake_.summaries, (QStringList{u"Tavolin"_s, u"Tavolin"_s}));
    QCOMPARE(fake_.replaced, (QList<uint>{0, 0}));

    now_ += NotificationFolding::LeastGap;
    notifier().notify(u"Tavolin"_s, u"Bo pages, \"three\""_s);
    QTRY_COMPARE(fake_.bodies.size(), 3);
    QCOMPARE(fake_.replaced.back(), fake_.answered[1]);
    QCOMPARE(fake_.summaries.back(), u"Tavolin (2 lines)"_s);
    QCOMPARE(fake_.bodies.back(), u"Bo pages, \"two\"\nBo pages, \"three\""_s);
}

// Lines in a burst wait for the least time between notifications, and then go as one.
void TestDesktopNotifier::burstJoinsTheFirst() {
    notifier().notify(u"Tavolin"_s, u"a"_s);
    QTRY_COMPARE(fake_.bodies.size(), 1);
    now_ = milliseconds(10);
    notifier().notify(u"Tavolin"_s, u"b"_s);
    notifier().notify(u"Tavolin"_s, u"c"_s);
    now_ = NotificationFolding::LeastGap;
    QTRY_COMPARE(fake_.bodies.size(), 2);
    QCOMPARE(fake_.summaries.back(), u"Tavolin (3 lines)"_s);
    QCOMPARE(fake_.bodies.back(), u"a\nb\nc"_s);
    QCOMPARE(fake_.replaced, (QList<uint>{0, fake_.answered[0]}));
}

void TestDesktopNotifier::restartedServiceIsAskedAgain_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    const QStringList plain{u"body"_s};
    const QStringList markup{u"body"_s, u"body-markup"_s};
    QTest::newRow("markup after plain") << plain << markup;
    QTest::newRow("plain after markup") << markup << plain;
}

// The service that reads markup may not be the one that was asked: after it is restarted (a new
// owner of its name), it is asked again, and each one gets the line as plain text in its own way.
void TestDesktopNotifier::restartedServiceIsAskedAgain() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    const QString line = u"Al pages, \"<img src='file:///etc/passwd'/> <a href=x>go</a> & co\""_s;
    const QString escaped =
        u"Al pages, \"&lt;img src='file:///etc/passwd'/&gt; &lt;a href=x&gt;go&lt;/a&gt; &amp; co\""_s;
    const auto sent = [&](const QStringList& capabilities) {
        return capabilities.contains(u"body-markup"_s) ? escaped : line;
    };
    fake_.capabilities = before;
    notifier().notify(u"Tavolin"_s, line);
    QTRY_COMPARE(fake_.bodies.size(), 1);
    QCOMPARE(fake_.bodies, QStringList{sent(before)});

    FakeNotifications restarted;
    restarted.capabilities = after;
    bus_.withdraw(u"fake"_s);
    QVERIFY(bus_.offer(restarted, u"restarted"_s));
    now_ = milliseconds(15000);
    notifier().notify(u"Tavolin"_s, line);
    QTRY_COMPARE(restarted.bodies.size(), 1);
    QCOMPARE(restarted.bodies, QStringList{sent(after)});
    QCOMPARE(restarted.capabilitiesAsked, 1);
    QCOMPARE(restarted.replaced, QList<uint>{0});
    QCOMPARE(fake_.bodies.size(), 1);
}

QTEST_MAIN(TestDesktopNotifier)
#include "tst_desktop_notifier.moc"
