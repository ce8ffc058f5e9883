#include "modem/modem.h"

#include <sys/socket.h>

#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <array>

#include "serial/line_speeds.h"
#include "serial/wipe.h"

namespace tavolin {

namespace {

// One read from the connection at a time.
constexpr qint64 ChunkBytes = 64 * 1024;
// Answers to negotiation wait no longer once this much is queued for a server that does not
// read: a server cannot grow the program's memory by negotiating without end.
constexpr qint64 MaxQueuedAnswers = 64 * 1024;

}  // namespace

Modem::Modem(ModemSetup setup, QObject* parent)
    : Line(parent),
      setup_(std::move(setup)),
      commands_(setup_.identity, Phonebook(setup_.phonebook)),
      dialer_({setup_.settings, setup_.askUser, setup_.additionalAuthorities}) {
    guard_.setSingleShot(true);
    guard_.setTimerType(Qt::PreciseTimer);
    connect(&guard_, &QTimer::timeout, this, &Modem::guardTimeOut);
    connect(&dialer_, &Dialer::connected, this, &Modem::callConnected);
    connect(&dialer_, &Dialer::failed, this, &Modem::callFailed);
    connect(&dialer_, &Dialer::readyRead, this, [this] { pull(false); });
    connect(&dialer_, &Dialer::disconnected, this, &Modem::callEnded);
}

Modem::~Modem() = default;

void Modem::setPhonebook(const QList<std::pair<QString, QString>>& phonebook) {
    setup_.phonebook = phonebook;
    commands_.setPhonebook(Phonebook(phonebook));
}

// Opening again starts afresh: any call is hung up and a new HayesCommands replaces the old one,
// so registers and settings from before do not carry over.
bool Modem::open(const QString&, const LineSettings& settings, QString*) {
    hangUp();
    commands_ = HayesCommands(setup_.identity, Phonebook(setup_.phonebook));
    speed_ = lineSpeed(settings.speedIndex);
    toProgram_.clear();
    echoes_.clear();
    open_ = true;
    return true;
}

void Modem::close() {
    // A closed line tells of no call ending.
    open_ = false;
    // With open_ already false, setCarrier() records the lost carrier but posts no signal.
    hangUp();
    toProgram_.clear();
    echoes_.clear();
}

bool Modem::isOpen() const {
    return open_;
}

// Zero or less means no cap. pull() checks the cap before each chunk, so the buffer can pass it:
// with a cap of 1000 and 999 bytes held, one more chunk of up to 64 KiB is still read.
void Modem::setReadBufferSize(qint64 size) {
    readCap_ = size;
}

void Modem::write(QByteArrayView bytes) {
    if (!open_ || bytes.isEmpty()) {
        return;
    }
    switch (mode_) {
        case Mode::Command:
        case Mode::CommandOnLine:
            typeCommands(bytes);
            break;
        case Mode::Dialing:
            // Any character typed while dialing gives the call up, as on a real modem.
            hangUp();
            // The typed bytes themselves are dropped. hangUp() has already returned to command
            // mode, so the next write is read as commands.
            report(HayesResult::NoCarrier);
            break;
        case Mode::OnLine:
            sendOnLine(bytes);
            break;
    }
}

// Gives everything at once when no echo is waiting, otherwise only up to the next echo boundary.
// With four bytes of result and then a three-byte echo at (4, 7), the first call returns four
// bytes and the second returns the three, with readWasEcho() true.
QByteArray Modem::readAll() {
    pull(false);
    lastReadEcho_ = false;
    if (echoes_.isEmpty()) {
        QByteArray bytes = std::exchange(toProgram_, {});
        // What the connection still holds comes with the next notice.
        pull(false);
        return bytes;
    }
    // An echo comes in a read of its own, and so does what lies before it.
    const auto [echoBegin, echoEnd] = echoes_.first();
    lastReadEcho_ = echoBegin == 0;
    const qsizetype taken = lastReadEcho_ ? echoEnd : echoBegin;
    if (lastReadEcho_) {
        echoes_.removeFirst();
    }
    // The remaining ranges count from the start of toProgram_, so they move with the removal
    // below: after four bytes are taken, (4, 7) becomes (0, 3).
    for (auto& [begin, end] : echoes_) {
        begin -= taken;
        end -= taken;
    }
    QByteArray bytes = toProgram_.first(taken);
    toProgram_.remove(0, taken);
    pull(false);
    // Outside OnLine, pull() returns before it reaches its own show(), so the rest of the buffer
    // needs a notice from here.
    show({});
    return bytes;
}

// ---- Command mode ----

void Modem::typeCommands(QByteArrayView bytes) {
    // Echo is held back until a line is complete or the input ends, so that with several lines in
    // one write each line's echo comes before its own result. The echo setting is read before the
    // line runs, so a line that switches echo off is still echoed itself.
    qsizetype echoFrom = 0;
    const auto echoUpTo = [&](qsizetype end) {
        if (commands_.echo()) {
            echo(bytes.sliced(echoFrom, end - echoFrom));
        }
        echoFrom = end;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto line = commands_.take(bytes[i]);
        if (!line) {
            continue;
        }
        echoUpTo(i + 1);
        runCommandLine(*line);
        // The mode has changed under the loop, so what follows goes back through write(): on line
        // it is sent to the server, and while dialing even one leftover character gives up the
        // call.
        if (mode_ == Mode::Dialing || mode_ == Mode::OnLine) {
            write(bytes.sliced(i + 1));
            return;
        }
    }
    echoUpTo(bytes.size());
}

void Modem::runCommandLine(const QByteArray& line) {
    const HayesCommands::Outcome outcome = commands_.execute(line);
    show(outcome.information);
    if (outcome.hangUp) {
        hangUp();
    }
    switch (outcome.then) {
        case HayesCommands::Outcome::Then::Report:
            report(outcome.result);
            if (!outcome.why.isEmpty()) {
                dialRefused(outcome.why);
            }
            break;
        case HayesCommands::Outcome::Then::Dial:
            if (mode_ == Mode::CommandOnLine) {
                report(HayesResult::Error);  // the call that is up has to be hung up first
                break;
            }
            setMode(Mode::Dialing);
            telnetOn_ = commands_.telnet();
            calledTarget_ = outcome.target;
            calledEntry_ = outcome.entry;
            callDropped_ = false;
            dialer_.dial(outcome.target, commands_.reg(HayesCommands::WaitForCarrier));
            break;
        case HayesCommands::Outcome::Then::GoOnLine:
            if (mode_ == Mode::CommandOnLine) {
                goOnLine();
            } else {
                report(HayesResult::NoCarrier);
            }
            break;
    }
}

// ---- Calls ----

void Modem::callConnected() {
    if (mode_ != Mode::Dialing) {
        return;
    }
    // Both layers must forget the previous call before goOnLine(), which may already read the
    // first server bytes through them.
    telnet_.reset();
    lineEnds_.reset();
    watchWriteQueue();
    goOnLine();
    setCarrier(true);
}

void Modem::goOnLine() {
    setMode(Mode::OnLine);
    releaseEscape();
    sinceProgramByte_.start();
    report(HayesResult::Connect);
    pull(false);
}

void Modem::callFailed(HayesResult result, const QString& why, const QString& detail) {
    if (mode_ != Mode::Dialing) {
        return;
    }
    setMode(Mode::Command);
    report(result);
    dialRefused(why, detail);
}

void Modem::dialRefused(const QString& why, const QString& detail) {
    commands_.setLastFailure(why);
    emit dialFailed(why, detail);
}

void Modem::callEnded() {
    // The server's last words come before the carrier is reported lost.
    pull(true);
    if (!dialer_.connection()) {
        return;  // the last words could not be read: the call was dropped and reported
    }
    // Set here and in pull() for an unreadable stream; a hang-up from our side leaves it alone.
    callDropped_ = true;
    hangUp();
    report(HayesResult::NoCarrier);
}

void Modem::setMode(Mode mode) {
    const bool wasDialing = mode_ == Mode::Dialing;
    mode_ = mode;
    if (wasDialing != (mode == Mode::Dialing)) {
        emit dialing(!wasDialing);
    }
}

void Modem::hangUp() {
    const qint64 queued = bytesToWrite();
    for (const QMetaObject::Connection& watch : std::exchange(queueWatch_, {})) {
        disconnect(watch);
    }
    dialer_.hangUp();
    guard_.stop();
    escapeHeld_.clear();
    escapeCount_ = 0;
    escapeCrHeld_ = false;
    setMode(Mode::Command);
    setCarrier(false);
    if (queued > 0) {
        emit bytesWritten();
    }
}

// ---- On line ----

void Modem::sendOnLine(QByteArrayView bytes) {
    const int guard = commands_.guardMilliseconds();
    // Taken before the timer restarts. With S12 at 50 the guard is 50 * 20 = 1000 ms, so a write
    // 1000 ms or more after the last one counts as following a quiet time.
    const bool quietBefore = !sinceProgramByte_.isValid() || sinceProgramByte_.elapsed() >= guard;
    sinceProgramByte_.start();
    const std::optional<char> escape = commands_.escapeCharacter();
    // guard_ may be due without its timeout having been delivered yet, so the gap is checked here
    // too. The new character can then begin a sequence of its own.
    if (escapeCount_ > 0 && escapeCount_ < 3 && quietBefore) {
        releaseEscape();  // too slow between the escape characters: they were text
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (escapeCount_ == 0) {
            // Only a character after a quiet time can begin the escape sequence.
            if (i == 0 && quietBefore && escape && c == *escape) {
                escapeHeld_ += c;
                escapeCount_ = 1;
                guard_.start(guard);
                continue;
            }
            sendText(bytes.sliced(i));
            return;
        }
        if (escapeCount_ < 3 && escape && c == *escape) {
            escapeHeld_ += c;
            ++escapeCount_;
            guard_.start(guard);
            continue;
        }
        // The program ends everything it writes with a carriage return, "+++" too.
        if (escapeCount_ == 3 && !escapeCrHeld_ &&
            static_cast<unsigned char>(c) == commands_.reg(HayesCommands::CarriageReturn)) {
            escapeHeld_ += c;
            escapeCrHeld_ = true;
            guard_.start(guard);
            continue;
        }
        // Held characters go first to keep the order: "+++a" reaches the server as "+++" and then
        // "a".
        releaseEscape();
        sendText(bytes.sliced(i));
        return;
    }
}

void Modem::guardTimeOut() {
    if (mode_ != Mode::OnLine) {
        return;
    }
    if (escapeCount_ < 3) {
        releaseEscape();
        return;
    }
    escapeHeld_.clear();
    escapeCount_ = 0;
    escapeCrHeld_ = false;
    const qint64 queued = bytesToWrite();
    setMode(Mode::CommandOnLine);
    if (queued > 0) {
        emit bytesWritten();
    }
    report(HayesResult::Ok);
}

void Modem::releaseEscape() {
    guard_.stop();
    const QByteArray held = std::exchange(escapeHeld_, {});
    escapeCount_ = 0;
    escapeCrHeld_ = false;
    if (!held.isEmpty()) {
        sendText(held);
    }
}

void Modem::sendText(QByteArrayView text) {
    QTcpSocket* connection = dialer_.connection();
    if (!connection) {
        return;
    }
    // What the program writes may be a log-in line: no copy of it is left behind, not even in a
    // block given up as the text grew (each CR may gain an LF, each IAC doubles).
    QByteArray translated;
    translated.reserve(2 * text.size());
    lineEnds_.translate(text, translated);
    if (!telnetOn_) {
        transmit(*connection, translated);
        wipe(translated);
        return;
    }
    QByteArray wire;
    wire.reserve(2 * translated.size());
    telnet_.toNetwork(translated, wire);
    wipe(translated);
    transmit(*connection, wire);
    wipe(wire);
}

void Modem::transmit(QTcpSocket& connection, QByteArrayView wire) {
    // Straight to the system while nothing waits before it: the socket's queue keeps its block
    // for the next write, and with it a copy of a password. It takes only what the system cannot
    // take now. Over TLS the socket has to encrypt it first, in its own queue.
    qsizetype sent = 0;
    if (qobject_cast<QSslSocket*>(&connection) == nullptr && connection.bytesToWrite() == 0) {
        const ssize_t taken =
            ::send(static_cast<int>(connection.socketDescriptor()), wire.data(),
                   static_cast<std::size_t>(wire.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        sent = std::max<qsizetype>(0, taken);
    }
    if (sent < wire.size()) {
        connection.write(wire.data() + sent, wire.size() - sent);
    }
}

// ---- Toward the program ----

void Modem::pull(bool all) {
    QTcpSocket* connection = dialer_.connection();
    if (!connection || (!all && mode_ != Mode::OnLine)) {
        return;
    }
    bool readable = true;
    int marksAnswered = 0;
    // Stopping at the cap leaves the rest in the socket; readAll() pulls again once it has made
    // room.
    while (readable && connection->bytesAvailable() > 0 &&
           (all || readCap_ <= 0 || toProgram_.size() < readCap_)) {
        const QByteArray chunk = connection->read(ChunkBytes);
        if (!telnetOn_) {
            toProgram_ += chunk;
            continue;
        }
        QByteArray answers;
        readable = telnet_.fromNetwork(chunk, toProgram_, answers);
        marksAnswered += telnet_.takeMarksAnswered();
        // Answers over the limit are dropped, not kept for later. The check comes before the
        // write, so a queue just below the limit can still grow past it by one chunk's answers.
        if (!answers.isEmpty() && connection->bytesToWrite() < MaxQueuedAnswers) {
            connection->write(answers);
        }
    }
    // Text decoded before the failure stays in toProgram_, and NO CARRIER follows it.
    if (!readable) {
        // The server's stream cannot be read any further: drop the call.
        callDropped_ = true;
        hangUp();
        report(HayesResult::NoCarrier);
        return;
    }
    show({});
    tellMarksAnswered(marksAnswered);
}

// Qt delivers queued calls to one object in the order they were posted, so these signals come
// after the notice pull() has just asked for.
void Modem::tellMarksAnswered(int count) {
    if (count <= 0) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, count] {
            for (int i = 0; i < count; ++i) {
                emit roundTripMarked();
            }
        },
        Qt::QueuedConnection);
}

void Modem::report(HayesResult result) {
    show(commands_.resultText(result, speed_));
}

void Modem::echo(QByteArrayView bytes) {
    if (bytes.isEmpty()) {
        return;
    }
    const qsizetype begin = toProgram_.size();
    // Echoes that touch are joined: "A" and "T" typed in two writes make (0, 1) and then (0, 2),
    // read as one echo.
    if (!echoes_.isEmpty() && echoes_.last().second == begin) {
        echoes_.last().second += bytes.size();
    } else {
        echoes_.append({begin, begin + bytes.size()});
    }
    show(bytes);
}

// Empty bytes only ask for a notice of what is already buffered. One notice at most is pending,
// however many calls add text.
void Modem::show(QByteArrayView bytes) {
    toProgram_ += bytes;
    if (toProgram_.isEmpty() || notifying_) {
        return;
    }
    // The notice comes from the event loop, as a serial port's does, never from inside a
    // write.
    notifying_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a handler calling readAll() can cause the next
            // notice.
            notifying_ = false;
            if (!toProgram_.isEmpty()) {
                emit received();
            }
        },
        Qt::QueuedConnection);
}

// ---- The call to the server ----

bool Modem::hasCarrier() const {
    return open_ && carrier_;
}

bool Modem::reachesServer() {
    // Once the escape characters are in, what follows the guard time is the modem's.
    return open_ && mode_ == Mode::OnLine && escapeCount_ < 3;
}

bool Modem::readWasEcho() const {
    return lastReadEcho_;
}

bool Modem::serverEchoes() const {
    return hasCarrier() && telnetOn_ && telnet_.serverEchoes();
}

bool Modem::canMarkRoundTrip() const {
    return hasCarrier() && telnetOn_;
}

bool Modem::markRoundTrip() {
    QTcpSocket* connection = dialer_.connection();
    if (!canMarkRoundTrip() || !reachesServer() || !connection) {
        return false;
    }
    QByteArray wire;
    telnet_.askMark(wire);
    connection->write(wire);
    // An empty wire means the telnet layer asked for no mark, so no answer is to be expected.
    return !wire.isEmpty();
}

void Modem::setCarrier(bool up) {
    if (carrier_ == up) {
        return;
    }
    carrier_ = up;
    if (!open_) {
        return;
    }
    // The signal carries the value of its own change; by the time it arrives, hasCarrier() may
    // already say otherwise.
    QMetaObject::invokeMethod(
        this, [this, up] { emit carrierChanged(up); }, Qt::QueuedConnection);
}

// ---- Write queue ----

qint64 Modem::bytesToWrite() const {
    QTcpSocket* connection = dialer_.connection();
    if (mode_ != Mode::OnLine || !connection) {
        return 0;
    }
    // Over TLS the text waits to be encrypted, then the encrypted bytes wait to go out.
    const auto* tls = qobject_cast<const QSslSocket*>(connection);
    return connection->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

void Modem::watchWriteQueue() {
    QTcpSocket* connection = dialer_.connection();
    if (!connection) {
        return;
    }
    const auto wrote = [this] {
        // After an escape the socket goes on sending, but bytesToWrite() is 0 then, so its
        // progress is not passed on. The watches stay in place for the return on line.
        if (mode_ == Mode::OnLine) {
            emit bytesWritten();
        }
    };
    queueWatch_.append(connect(connection, &QIODevice::bytesWritten, this, wrote));
    // Over TLS bytesToWrite() adds two queues, so progress in either one has to give a notice.
    if (auto* tls = qobject_cast<QSslSocket*>(connection)) {
        queueWatch_.append(connect(tls, &QSslSocket::encryptedBytesWritten, this, wrote));
    }
}

}  // namespace tavolin
