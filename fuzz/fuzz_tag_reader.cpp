// The tag reader alone, fed lines directly, with set-up lines, player-list requests, commands
// owed and seconds between them: a line is either shown or read, never both (a shown line
// tells of no answer, no room and no set-up answer, and leaves the room as it was); a line that
// does not begin with "[", when no set-up answer is looked for and no player list is being
// read, is always shown; a reply marker or room line read outside a player-list reply is never
// shown, "[on]" takes one answer off the count owed and tells its lag, and "[vyrt] #<n> <name>"
// names room n and its name; the count owed is never below zero and the lag is measured exactly
// while the server is taken to mark its replies; the set-up's answers are no longer looked for
// after five quiet seconds.
//
// The input is a list of records: a control byte, a length byte and that many bytes, read as a
// server's line would be (UTF-8 where valid, the Windows character set otherwise). The control
// byte says what happens before the line: the set-up lines go out, a player list is asked for,
// a command is sent and a second counted, a second passes (with or without anything received),
// and which tag, if any, the line begins with.
#include <cstdint>

#include "fuzz_check.h"
#include "receive_checks.h"
#include "receive_recorder.h"
#include "session/tag_reader.h"

namespace {

using namespace tavolin;
using namespace tavolin::fuzzing;
using testing::ReceiveRecorder;

const QString& tag(int which) {
    static const QString tags[] = {QString(),
                                   QStringLiteral("[on]"),
                                   QStringLiteral("[off]"),
                                   QStringLiteral("[vyrt] #"),
                                   TagReader::UnknownCommandAnswer(),
                                   QStringLiteral("The players awake here are "),
                                   QStringLiteral("["),
                                   QStringLiteral("#$#")};
    return tags[which];
}

constexpr qint64 MaxRoomRef = 999'999'999'999'999'999;

// The room a room line names, read apart from the reader: the digits after "[vyrt] #" (a
// number too long for them is the greatest), and the text after the first space past them.
std::pair<qint64, QString> roomOf(const QString& line) {
    constexpr qsizetype NumberStart = 8;
    qint64 number = 0;
    for (qsizetype i = NumberStart; i < line.size() && line[i] >= u'0' && line[i] <= u'9'; ++i) {
        number = number > MaxRoomRef / 10 ? MaxRoomRef : number * 10 + (line[i].unicode() - '0');
    }
    const qsizetype space = line.indexOf(QLatin1Char(' '), NumberStart);
    return {number, space < 0 ? QString() : line.mid(space + 1)};
}

struct Run {
    LagMeter lag;
    ReceiveRecorder sink;
    TagReader reader{lag, sink};
    int quietSeconds = 0;
};

// Reads `line` and checks what the reading told.
void readLine(Run& run, const QString& line) {
    const WhoMode mode = run.reader.playerList().WhoMode();
    const bool setUpAnswer =
        run.reader.awaitsSetUpAnswers() && line == TagReader::UnknownCommandAnswer();
    const qint64 roomRef = run.reader.RoomRef();
    const QString roomName = run.reader.RoomName();
    const int owed = run.lag.PendingReplies();
    const int lag = run.lag.LagSeconds();
    const qsizetype events = run.sink.events.size();
    const int rooms = run.sink.rooms;

    const bool shown = run.reader.readLine(line);

    // Only a player-list reply tells something of a line it shows.
    QStringList told = run.sink.events.mid(events);
    told.removeIf([](const QString& event) {
        return event.startsWith(QLatin1String("status ")) ||
               event.startsWith(QLatin1String("lists "));
    });
    if (shown) {
        check(told.isEmpty() && run.sink.rooms == rooms);
        check(run.reader.RoomRef() == roomRef && run.reader.RoomName() == roomName);
    }
    if (mode != WhoMode::None || setUpAnswer) {
        return;
    }
    if (!line.startsWith(QLatin1Char('['))) {
        check(shown);
    }
    if (line.startsWith(QLatin1String("[on]"))) {
        check(!shown);
        check(told == QStringList{QStringLiteral("answer lag=%1").arg(lag)});
        check(run.lag.PendingReplies() == std::max(0, owed - 1) && run.lag.LagSeconds() == 0);
    } else if (line.startsWith(QLatin1String("[off]"))) {
        check(!shown && told.isEmpty());
    } else if (line.startsWith(QLatin1String("[vyrt]"))) {
        check(!shown && run.sink.rooms == rooms + 1);
        const auto [number, name] = roomOf(line);
        check(run.reader.RoomRef() == number && run.reader.RoomName() == name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run run;
    for (std::size_t i = 0; i + 1 < size;) {
        const std::uint8_t control = data[i];
        const std::size_t length = std::min<std::size_t>(data[i + 1], size - i - 2);
        const QByteArray bytes(reinterpret_cast<const char*>(data + i + 2),
                               static_cast<qsizetype>(length));
        i += 2 + length;

        if ((control & 1) != 0) {
            run.reader.setUpSent();
            run.quietSeconds = 0;
        }
        switch ((control >> 1) & 3) {
            case 1:
                run.reader.playerList().request(WhoMode::RoomList, (control & 0x80) != 0);
                break;
            case 2:
                run.reader.playerList().request(WhoMode::FullList, (control & 0x80) != 0);
                break;
            case 3:
                run.lag.replyOwed();
                run.lag.tick();
                break;
            default:
                break;
        }
        if ((control & 8) != 0) {
            // A second in which something came that made no line, or a quiet one.
            const bool received = (control & 0x80) != 0;
            run.reader.secondPassed(received);
            run.quietSeconds = received ? 0 : run.quietSeconds + 1;
            if (run.quietSeconds >= TagReader::SetUpQuietSeconds) {
                check(!run.reader.awaitsSetUpAnswers());
            }
        }
        // A line as the decoder gives it: decoded, without control characters.
        QString decoded;
        fromMixedBytes(bytes, decoded);
        QList<uint> shown = decoded.toUcs4();
        shown.removeIf([](uint c) { return !isShown(char32_t{c}); });
        const QString text =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(shown.constData()), shown.size());
        readLine(run, tag((control >> 4) & 7) + text);

        check(run.lag.PendingReplies() >= 0);
        check(run.lag.measuring() == run.reader.playerList().repliesMarked());
        check(run.lag.measuring() || run.lag.PendingReplies() == 0);
        check(printable(run.reader.RoomName()));
    }
    return 0;
}
