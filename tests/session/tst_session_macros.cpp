/*
 * Plays macro files from a temporary folder through a sender that only records, then checks the
 * lines sent, their options and the warnings raised. Playback runs in slices from the event loop,
 * so the tests wait with QTRY macros or turn the loop themselves. The sender's queued count is
 * what holds playback back, and lineWrote() sets it going again.
 */
#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "serial/line_sender.h"
#include "session/session_macros.h"
#include "settings/settings_store.h"

using namespace tavolin;
using namespace Qt::StringLiterals;

namespace {

// Takes the lines sent with their options, its line holding `queued` bytes still to go out.
struct Sender : LineSender {
    // Text and options are appended together, so the same index in both lists belongs to one send.
    // Returning true reports each line as accepted.
    bool send(const QString& text, const SendOptions& options) override {
        sent << text;
        options_ << options;
        return true;
    }
    qint64 bytesQueued() const override { return queued; }
    QStringList sent;
    QList<SendOptions> options_;
    qint64 queued = 0;
};

struct Macros {
    Macros() {
        QObject::connect(&macros, &SessionMacros::warning,
                         [this](const QString& text, const QString& title) {
                             // Title and text are joined with a colon, so a warning with an empty
                             // title is recorded with a leading ": ".
                             warnings << title + u": "_s + text;
                         });
    }
    // The program's folder, as the settings name it: ending in a slash.
    QString programPath() const { return folder.path() + u'/'; }
    // Keys count from zero and file names from one: key 1 writes Macro2.CMD. The bytes go out
    // unchanged, so a test controls the line ends exactly.
    void write(int key, const QByteArray& bytes) const {
        QFile file(programPath() + u"Macro%1.CMD"_s.arg(key + 1));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
    SettingsStore settings{folder.path()};
    Sender sender;
    SessionMacros macros{sender, settings};
    QStringList warnings;
};

}  // namespace

class TestSessionMacros : public QObject {
    Q_OBJECT
private slots:
    void playedLinesGoOutAsAWindowsLines();
    void playbackWaitsForTheSendersLine();
    void warnings();
};

void TestSessionMacros::playedLinesGoOutAsAWindowsLines() {
    Macros m;
    // The blank third line must be sent as an empty command, and the last line must go out
    // although no line end follows it.
    m.write(1, "say hi\r\nlook\r\n\r\nconnect Ann secret");
    m.macros.play(1, m.programPath());
    QTRY_VERIFY(!m.macros.player().isPlaying());
    QCOMPARE(m.sender.sent,
             (QStringList{u"say hi"_s, u"look"_s, QString(), u"connect Ann secret"_s}));
    for (const SendOptions& options : m.sender.options_) {
        QCOMPARE(options.echo, SendOptions::Echo::Shown);
        QVERIFY(!options.countsAsReply);
        QVERIFY(!options.recorded);
    }
    QVERIFY(m.warnings.isEmpty());
}

void TestSessionMacros::playbackWaitsForTheSendersLine() {
    Macros m;
    m.write(0, "north\r\nsouth\r\n");
    // Exactly at the limit already counts as full, so nothing may be sent until the count falls.
    m.sender.queued = MacroPlayer::MaxQueuedBytes;
    m.macros.play(0, m.programPath());
    // The spy can be attached after play() because the slices need the event loop, which has not
    // turned since.
    QSignalSpy finished(&m.macros.player(), &MacroPlayer::finished);
    // Its slices run from the event loop, each finding the line full.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
    QVERIFY(m.macros.player().isPlaying());
    QVERIFY(m.sender.sent.isEmpty());
    m.sender.queued = 0;
    // Lowering the count tells the player nothing by itself; this call is the notice that there is
    // room again.
    m.macros.player().lineWrote();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(m.sender.sent, (QStringList{u"north"_s, u"south"_s}));
}

void TestSessionMacros::warnings() {
    Macros m;
    m.macros.play(2, m.programPath());
    // The warning comes during play() itself, without a turn of the event loop, and numbers key 2
    // as User 3.
    QCOMPARE(m.warnings, QStringList{u"ERROR: No Macro Defined for User 3"_s});
    m.warnings.clear();
    // With "say " in front, the line is four bytes longer than MaxLength.
    m.write(3, "say " + QByteArray(MacroLines::MaxLength, 'x') + "\r\nlook\r\n");
    m.macros.play(3, m.programPath());
    QTRY_VERIFY(!m.macros.player().isPlaying());
    QCOMPARE(m.warnings,
             QStringList{u": Line 1 of %1Macro4.CMD is too long for one command (more than %2 "
                         "bytes): only its beginning was sent, and the rest of that line was "
                         "left out."_s.arg(m.programPath())
                             .arg(MacroLines::MaxLength)});
    // One send is the shortened first line and the other is "look": a line that is too long does
    // not stop the macro.
    QCOMPARE(m.sender.sent.size(), 2);
    // Nothing is recorded while no recording runs, and nothing is told.
    m.macros.record(u"look"_s);
    QCOMPARE(m.warnings.size(), 1);
}

QTEST_GUILESS_MAIN(TestSessionMacros)
#include "tst_session_macros.moc"
