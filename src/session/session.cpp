#include "session/session.h"

#include "modem/modem.h"
#include "serial/status_texts.h"
#include "serial/wipe.h"
#include "session/line_encoding.h"
#include "settings/settings_store.h"
#include "version.h"

namespace tavolin {

namespace {

// Enough for a long flood while the output is paused; the line and the system hold the rest.
constexpr qint64 ReadBufferBytes = 1024 * 1024;

// The modem's set-up, the session's set-up lines and the farewell's room marker.
constexpr SendOptions OwnLine{.echo = SendOptions::Echo::Never};

}  // namespace

Session::Session(SettingsStore& settings, QObject* parent)
    : QObject(parent),
      status_(status_text::offLine()),
      macros_(*this, settings),
      settings_(settings) {
    connect(&macros_, &SessionMacros::warning, this, &Session::warning);
    connect(&calls_, &CallFollower::warning, this, &Session::warning);
    connect(&log_, &LogKeeper::warning, this, &Session::warning);
    connect(&options_, &SessionOptions::warning, this, &Session::warning);
    connect(&lag_, &LagWatch::changed, this, &Session::lagChanged);
    connect(&line_, &SessionLine::lineChosen, this, &Session::useLine);
    useLine(line_.line());
}

Session::~Session() {
    // Whoever follows the session may be gone already.
    blockSignals(true);
    shutDown();
}

QString Session::baseCaption() {
    return QStringLiteral("Tavolin ") + VersionText();
}

LoadResult Session::loadSettings() {
    LoadResult loaded = settings_.load();
    macros_.keys().load(loaded.settings.userKeyCaptions);
    sendCharset_.load(loaded.settings.charsets);
    log_.file().setTimestamps(loaded.settings.logTimestamps);
    options_.load(loaded.settings);
    transcript_.setReviewLines(loaded.settings.reviewLines.value_or(ReviewBuffer::DefaultMaxLines));
    return loaded;
}

// ---- The line ----

QString Session::openPort(const LineSettings& settings) {
    if (QString problem = line_.open(settings); !problem.isEmpty()) {
        return problem;
    }
    call_.lineOpened();
    sendCharset_.portOpened(settings.portIndex);
    receivePath_.resetUtf8Seen();
    receivePath_.resetStyle();
    setStatus(call_.status(true));
    portField_ = SessionLine::portField(settings.portIndex);
    emit portChanged(portField_, SessionLine::speedField(settings.speedIndex));
    setState(SessionState::PortOpen);
    return {};
}

void Session::useLine(Line& line) {
    connect(&line, &Line::received, this, &Session::ReceiveText);
    connect(&line, &Line::failed, this, &Session::lineFailed);
    connect(&line, &Line::carrierChanged, this, &Session::carrierChanged);
    connect(&line, &Line::roundTripMarked, &lag_, &LagWatch::roundTripMarked);
    connect(&line, &Line::bytesWritten, &macros_.player(), &MacroPlayer::lineWrote);
    line.setReadBufferSize(ReadBufferBytes);
    Modem* builtIn = line_.modem();
    if (builtIn != nullptr) {
        connect(builtIn, &Modem::dialFailed, &calls_, &CallFollower::dialFailed);
        connect(builtIn, &Modem::dialing, &calls_, &CallFollower::dialingChanged);
    }
    calls_.setModem(builtIn);
    receiveLoop_.useLine(line);
}

void Session::lineFailed(const QString& reason) {
    // Back to the closed-port state: the output and the settings stay, the port can be opened
    // again.
    calls_.lineLost();
    resetLag();
    playerLists_.lineLost();
    log_.close();
    setState(SessionState::PortClosed);
    setStatus(status_text::lineLost());
    emit portChanged(SessionLine::closedPortField(), SessionLine::closedSpeedField());
    emit warning(QStringLiteral("The serial line failed and was closed:\n%1\n\n"
                                "Open it again with File > COM Settings.")
                     .arg(reason),
                 QString());
}

void Session::carrierChanged(bool up) {
    lag_.callChanged();
    // What a server showed of its character set, and the colour it left on, hold for its call
    // only.
    receivePath_.resetUtf8Seen();
    receivePath_.resetStyle();
    sendCharset_.callChanged(up && line_.modem() != nullptr, calledEntryCharset());
    if (up) {
        call_.callBegan();
        if (!receiveLoop_.paused()) {
            setStatus(call_.status(line_.line().isOpen()));
        }
        calls_.callBegan(settings_.store());
        return;
    }
    const Redialer::Ending redial = calls_.callEnded();
    // No reply and no player list is owed any more, so the lag meter stops.
    call_.ended();
    lag_.callEnded();
    playerLists_.cancel();
    // Held output is read, and logged, before the session ends: the pause's end ends it.
    if (!receiveLoop_.paused()) {
        endSessionWithCall();
    }
    calls_.showEnding(redial);
}

void Session::endSessionWithCall() {
    receiveLoop_.readAll();
    call_.sessionEnded();
    leaveSession();
    setStatus(call_.status(line_.line().isOpen()));
}

// ---- Session states ----

void Session::setState(SessionState state) {
    state_ = state;
    emit stateChanged(state);
}

void Session::setStatus(const QString& text, const QString& whole) {
    status_ = text;
    wholeStatus_ = whole == text ? QString() : whole;
    emit statusChanged(status_, wholeStatus_);
}

void Session::showStatus(const QString& text, const QString& whole) {
    setStatus(text, whole);
}

QString Session::lineStatus() const {
    return call_.status(line_.line().isOpen());
}

void Session::startUpPortChosen() {
    if (line_.line().isOpen()) {
        setUpModem();
    }
}

void Session::setUpModem() {
    send(QString::fromLatin1(commands::ModemSetup), OwnLine);
}

void Session::Initialize() {
    if (!line_.line().isOpen()) {
        return;
    }
    for (const char* command : commands::Initialize) {
        send(QString::fromLatin1(command), OwnLine);
    }
    lag_.setUpSent();
    receivePath_.setUpSent();
    setState(SessionState::SessionReady);
}

void Session::makeReady(bool backWhereLeft) {
    Initialize();
    // The character is back where the ready session left it.
    if (backWhereLeft && !RoomName().isEmpty()) {
        emit roomChanged(RoomRef(), RoomName());
    }
}

void Session::Quit() {
    calls_.quitAsked();
    resetLag();
    // The server's farewell stays out of the log.
    log_.close();
    // The room marker's removal is the program's own; QUIT is the player's, and echoed.
    const QString farewell = QString::fromLatin1(commands::Farewell);
    for (const char* command : commands::Quit) {
        const QString line = QString::fromLatin1(command);
        send(line, line == farewell ? SendOptions{} : OwnLine);
    }
    leaveSession();
}

void Session::leaveSession() {
    log_.close();
    setState(line_.line().isOpen() ? SessionState::PortOpen : SessionState::PortClosed);
}

void Session::reloadPhonebook() {
    const LoadedSettings saved = settings_.store().LoadSettings().settings;
    settings_.setPhonebook(saved.phonebook);
    sendCharset_.load(saved.charsets);
    if (Modem* builtIn = line_.modem()) {
        builtIn->setPhonebook(saved.phonebook);
    }
}

void Session::shutDown() {
    macros_.stop();
    log_.shutDown();
    line_.line().close();
    if (state_ != SessionState::PortClosed) {
        setState(SessionState::PortClosed);
    }
}

// ---- Sending ----

bool Session::send(const QString& text, const SendOptions& options) {
    // Asking a serial line whether it reaches the server looks at its carrier: the program's
    // own lines are only written.
    if (options.echo == SendOptions::Echo::Never) {
        writeLine(text);
        return false;
    }
    // The escape sequence goes out on line and hands the line to the modem's commands: a
    // line counts only if the line carries on to the server after it too.
    const bool onLine = line_.line().reachesServer();
    // What the server asked for without showing it is its answer alone.
    const bool hidden = lineHidden();
    writeLine(text);
    const bool reached = onLine && line_.line().reachesServer();
    if (reached && !hidden) {
        echoSent(text);
        calls_.lineSent(text);
    }
    if (reached && options.countsAsReply) {
        lag_.replyOwed([this] { return line_.line().markRoundTrip(); });
    }
    if (options.recorded && !hidden) {
        macros_.record(text);
    }
    return reached;
}

void Session::writeLine(const QString& text) {
    // The line may be a log-in or hold a password: no copy of it is left behind.
    QString line = text + QLatin1Char('\r');
    QByteArray bytes = toLineBytes(line, sendCharset_.charset(receivePath_.utf8Seen()));
    line_.line().write(bytes);
    wipe(bytes);
    wipe(line);
}

std::optional<QString> Session::calledEntryCharset() const {
    const Modem* builtIn = line_.modem();
    if (builtIn == nullptr || !builtIn->calledTarget()) {
        return std::nullopt;
    }
    const Phonebook phonebook(settings_.phonebook());
    for (const auto& [number, value] : sendCharset_.numberEntries()) {
        const std::optional<QString> address = phonebook.lookUp(number);
        if (address && parseAddress(*address) == builtIn->calledTarget()) {
            return value;
        }
    }
    return std::nullopt;
}

QString Session::worldName() const {
    if (!line_.line().isOpen()) {
        return {};
    }
    const Modem* builtIn = line_.modem();
    if (builtIn == nullptr) {
        return portField_;
    }
    if (!builtIn->hasCarrier() || !builtIn->calledTarget()) {
        return {};
    }
    return builtIn->calledEntry() ? builtIn->calledEntry()->number
                                  : builtIn->calledTarget()->hostPort();
}

bool Session::callsOverModem() const {
    return line_.modem() != nullptr;
}

bool Session::ReachesServer() const {
    return line_.line().reachesServer();
}

qint64 Session::bytesQueued() const {
    return line_.line().bytesToWrite();
}

bool Session::lineHidden() const {
    return line_.line().serverEchoes() && line_.line().reachesServer();
}

void Session::echoSent(const QString& text) {
    if (options_.echoCommands()) {
        transcript_.echoCommand(text);
    }
}

bool Session::sendCommandLine(const QString& text) {
    if (!line_.line().isOpen()) {
        return false;
    }
    // What the server asked for without showing it is its answer alone: it is neither a
    // command of the program's nor recorded.
    const bool hidden = lineHidden();
    // A typed farewell ends the ready session as the QUIT button does, room marker and all.
    if (!hidden && text == QLatin1String(commands::Farewell) && SessionReady()) {
        Quit();
        macros_.record(text);
        playerSent(text);
        return true;
    }
    const std::optional<tavolin::WhoMode> listAsked =
        hidden ? std::nullopt : PlayerListRequests::typedRequest(text);
    // What goes to the modem's commands is no request to the server.
    const bool toServer =
        send(text, {.countsAsReply = !hidden && !listAsked && SessionReady() && !text.isEmpty(),
                    .recorded = true});
    if (listAsked && toServer) {
        playerLists_.typedSent(*listAsked);
        setStatus(status_text::gettingPlayerInfo());
    }
    playerSent(text);
    return true;
}

void Session::playerSent(const QString& text) {
    calls_.playerSent(text);
}

void Session::requestPlayerList(tavolin::WhoMode mode) {
    if (playerLists_.ask(mode)) {
        setStatus(status_text::gettingPlayerInfo());
    }
}

void Session::resetLag() {
    lag_.reset();
}

void Session::playMacro(int key) {
    macros_.play(key, settings_.ProgramPath());
}

// ---- Output pause, clock and lag ----

void Session::setOutputPaused(bool paused) {
    receiveLoop_.setPaused(paused);
    if (paused) {
        if (line_.line().isOpen()) {
            setStatus(status_text::outputPaused());
        }
        return;
    }
    setStatus(call_.status(line_.line().isOpen()));
    // Held text appears at once rather than with the next arrival.
    ReceiveText();
}

void Session::tick() {
    if (const auto caption = clock_.tick()) {
        emit clockCaptionChanged(*caption);
    }
    // What the log holds reaches the disk within a second.
    log_.sync();
    calls_.secondPassed();
    lag_.tick();
    // While the output is paused what came waits unread, so the server is not quiet.
    if (!receiveLoop_.paused()) {
        receivePath_.secondPassed(SessionReady());
        receiveLoop_.tellStatus();
    }
}

void Session::switchClock(bool on) {
    emit clockCaptionChanged(clock_.switchClock(on));
}

// ---- Receiving ----

void Session::ReceiveText() {
    if (receiveLoop_.receive() && call_.sessionEndOwed()) {
        endSessionWithCall();
    }
}

void Session::showLine(const QString& text, bool lineEnd, const StyleRuns& runs) {
    calls_.received(text, lineEnd);
    transcript_.showReceived(text, lineEnd, runs, receiveLoop_.logged());
}

void Session::answerReceived(int lagSeconds) {
    lag_.answerReceived(lagSeconds);
}

void Session::roomLineRead(qint64 RoomRef, const QString& RoomName) {
    emit roomChanged(RoomRef, RoomName);
}

void Session::repliesUnmarked() {
    lag_.repliesUnmarked(line_.line().canMarkRoundTrip());
    receiveLoop_.holdStatus(status_text::repliesNotMarked());
}

void Session::setStatusText(const QString& text) {
    receiveLoop_.holdStatus(text);
}

void Session::playerListsRead(const PlayerLists& lists) {
    emit playerListsReady(lists);
}

}  // namespace tavolin
