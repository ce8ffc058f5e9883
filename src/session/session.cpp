#include "session/session.h"

#include <algorithm>

#include "macros/macro_file.h"
#include "modem/modem.h"
#include "serial/line_speeds.h"
#include "serial/serial_line.h"
#include "serial/status_texts.h"
#include "serial/wipe.h"
#include "session/line_encoding.h"
#include "settings/settings_store.h"
#include "version.h"

namespace tavolin {

namespace {

// Enough for a long flood while the output is paused; the line and the system hold the rest.
constexpr qint64 ReadBufferBytes = 1024 * 1024;

}  // namespace

Session::Session(SettingsStore& settings, QObject* parent)
    : QObject(parent), status_(status_text::offLine()), userKeys_(settings), settings_(settings) {
    connect(&player_, &MacroPlayer::lineCut, this, [this](const QString& path, qint64 number) {
        emit warning(QStringLiteral("Line %1 of %2 is too long for one command (more than %3 "
                                    "bytes): only its beginning was sent, and the rest of that "
                                    "line was left out.")
                         .arg(number)
                         .arg(path)
                         .arg(MacroLines::MaxLength),
                     QString());
    });
    followCalls();
    useLine(std::make_unique<SerialLine>());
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
    userKeys_.load(loaded.settings.userKeyCaptions);
    sendCharset_.load(loaded.settings.charsets);
    receivePath_.setColours(loaded.settings.colours);
    emit coloursChanged(loaded.settings.colours);
    logFile_.setTimestamps(loaded.settings.logTimestamps);
    zoom_.load(loaded.settings.zoomPercent);
    echoCommands_ = loaded.settings.echoCommands;
    emit echoCommandsChanged(echoCommands_);
    ReadHighlights read = readHighlights(loaded.settings.highlights);
    highlights_ = std::move(read.highlights);
    highlightProblems_ = std::move(read.problems);
    transcript_.setHighlights(highlights_);
    transcript_.setReviewLines(loaded.settings.reviewLines.value_or(ReviewBuffer::DefaultMaxLines));
    return loaded;
}

void Session::setColours(bool on) {
    if (on == Colours()) {
        return;
    }
    receivePath_.setColours(on);
    emit coloursChanged(on);
    saveOption(QStringLiteral("Colours"), on, QStringLiteral("colour"));
}

void Session::setEchoCommands(bool on) {
    if (on == echoCommands_) {
        return;
    }
    echoCommands_ = on;
    emit echoCommandsChanged(on);
    saveOption(QStringLiteral("EchoCommands"), on, QStringLiteral("echo"));
}

void Session::setHighlights(const Highlights& highlights) {
    highlights_ = highlights;
    highlightProblems_.clear();
    transcript_.setHighlights(highlights_);
    const QString problem = settings_.saveHighlights(highlights_);
    if (!problem.isEmpty()) {
        emit warning(problem, QString());
    }
}

void Session::saveOption(const QString& key, bool on, const QString& what) {
    const QString problem = settings_.saveOption(key, on, what);
    if (!problem.isEmpty()) {
        emit warning(problem, QString());
    }
}

// ---- The line ----

QString Session::openPort(const LineSettings& settings) {
    const QString device = settings_.portDevice(settings.portIndex);
    // A control character would reach the system's calls cut short or not at all.
    if (std::any_of(device.begin(), device.end(), [](QChar c) { return c.unicode() < 32; })) {
        return QStringLiteral(
                   "The entry COM%1 in the [Ports] section of %2 holds a control "
                   "character. Correct the entry and try again.")
            .arg(settings.portIndex + 1)
            .arg(QLatin1String(SettingsFile::FileName));
    }
    chooseLine(device);
    QString error;
    if (!Comm1->open(device, settings, &error)) {
        return QStringLiteral("COM %1 (%2) could not be opened:\n%3")
            .arg(settings.portIndex + 1)
            .arg(device, error);
    }
    settings_.rememberPort(settings.portIndex);
    call_.lineOpened();
    sendCharset_.portOpened(settings.portIndex);
    receivePath_.resetUtf8Seen();
    receivePath_.resetStyle();
    setStatus(call_.status(true));
    emit portChanged(
        QStringLiteral("COM %1").arg(settings.portIndex + 1),
        QStringLiteral("BAUD: ") + lineSpeedNames().value(settings.speedIndex, QString()));
    setState(SessionState::PortOpen);
    return {};
}

void Session::useLine(std::unique_ptr<Line> line) {
    Comm1 = std::move(line);
    connect(Comm1.get(), &Line::received, this, &Session::ReceiveText);
    connect(Comm1.get(), &Line::failed, this, &Session::lineFailed);
    connect(Comm1.get(), &Line::carrierChanged, this, &Session::carrierChanged);
    connect(Comm1.get(), &Line::roundTripMarked, this, &Session::roundTripMarked);
    Comm1->setReadBufferSize(ReadBufferBytes);
    player_.setLine(Comm1.get());
}

void Session::chooseLine(const QString& device) {
    // "modem" in place of a device is the modem built into the program.
    const bool builtIn = isBuiltInModem(device);
    if (builtIn == (qobject_cast<Modem*>(Comm1.get()) != nullptr)) {
        return;
    }
    if (!builtIn) {
        useLine(std::make_unique<SerialLine>());
        return;
    }
    ModemSetup setup;
    setup.identity = baseCaption();
    setup.phonebook = settings_.phonebook();
    setup.settings = &settings_.store();
    setup.askUser = [this](const CertificatePrompt& prompt, std::function<void(bool)> answer) {
        certificatePrompted(prompt, std::move(answer));
    };
    auto modem = std::make_unique<Modem>(std::move(setup));
    connect(modem.get(), &Modem::dialFailed, this, &Session::dialFailed);
    connect(modem.get(), &Modem::dialing, this, &Session::dialingChanged);
    useLine(std::move(modem));
}

void Session::lineFailed(const QString& reason) {
    // Back to the closed-port state: the output and the settings stay, the port can be opened
    // again.
    callLeft();
    logIn_.callEnded();
    resetLag();
    receivePath_.playerList().request(WhoMode::None, false);
    if (Logging()) {
        closeLog();
    }
    setState(SessionState::PortClosed);
    setStatus(status_text::lineLost());
    emit portChanged(QStringLiteral("COM"), QStringLiteral("BAUD:"));
    emit warning(QStringLiteral("The serial line failed and was closed:\n%1\n\n"
                                "Open it again with File > COM Settings.")
                     .arg(reason),
                 QString());
}

void Session::carrierChanged(bool up) {
    lag_.forgetRoundTrips();
    // What a server showed of its character set, and the colour it left on, hold for its call
    // only.
    receivePath_.resetUtf8Seen();
    receivePath_.resetStyle();
    sendCharset_.callChanged(up && modem() != nullptr, calledEntryCharset());
    if (up) {
        call_.callBegan();
        if (!OutputPaused_) {
            setStatus(call_.status(Comm1->isOpen()));
        }
        callBeganForEntry();
        return;
    }
    const Redialer::Ending redial = callEndedForRedial();
    // No reply and no player list is owed any more, so the lag meter stops.
    call_.ended();
    resetLag();
    receivePath_.playerList().cancel();
    emit lagCaptionChanged(lag_meter::restCaption());
    // Held output is read, and logged, before the session ends: the pause's end ends it.
    if (!OutputPaused_) {
        endSessionWithCall();
    }
    showRedial(redial);
}

void Session::endSessionWithCall() {
    while (readWaiting()) {
    }
    finishReceiving();
    call_.sessionEnded();
    leaveSession();
    setStatus(call_.status(Comm1->isOpen()));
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

void Session::startUpPortChosen() {
    if (Comm1->isOpen()) {
        setUpModem();
    }
}

void Session::setUpModem() {
    writeLine(QString::fromLatin1(commands::ModemSetup));
}

void Session::Initialize() {
    if (!Comm1->isOpen()) {
        return;
    }
    for (const char* command : commands::Initialize) {
        writeLine(QString::fromLatin1(command));
    }
    // The server's answers tell anew whether there is lag to measure.
    if (!lag_.measuring()) {
        emit lagCaptionChanged(lag_meter::restCaption());
    }
    receivePath_.setUpSent();
    setState(SessionState::SessionReady);
}

void Session::Quit() {
    quitAsked_ = true;
    resetLag();
    // The server's farewell stays out of the log.
    if (Logging()) {
        closeLog();
    }
    // The room marker's removal is the program's own; QUIT is the player's, and echoed.
    const QString farewell = QString::fromLatin1(commands::Farewell);
    for (const char* command : commands::Quit) {
        const QString line = QString::fromLatin1(command);
        if (line == farewell) {
            sendToServer(line);
        } else {
            writeLine(line);
        }
    }
    leaveSession();
}

void Session::leaveSession() {
    if (Logging()) {
        closeLog();
    }
    setState(Comm1->isOpen() ? SessionState::PortOpen : SessionState::PortClosed);
}

void Session::shutDown() {
    player_.stop();
    recorder_.stop();
    if (Logging()) {
        logFile_.close();
    }
    Comm1->close();
    if (state_ != SessionState::PortClosed) {
        setState(SessionState::PortClosed);
    }
}

// ---- Sending ----

void Session::SendText(const QString& text) {
    // The line may be a log-in or hold a password: no copy of it is left behind.
    QByteArray bytes = toLineBytes(text, sendCharset_.charset(receivePath_.utf8Seen()));
    Comm1->write(bytes);
    wipe(bytes);
}

std::optional<QString> Session::calledEntryCharset() const {
    const Modem* builtIn = modem();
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

void Session::SendLine(const QString& text) {
    sendToServer(text);
}

void Session::writeLine(const QString& text) {
    QString line = text + QLatin1Char('\r');
    SendText(line);
    wipe(line);
}

bool Session::ReachesServer() const {
    return Comm1->reachesServer();
}

bool Session::lineHidden() const {
    return Comm1->serverEchoes() && Comm1->reachesServer();
}

bool Session::sendToServer(const QString& text) {
    // The escape sequence goes out on line and hands the line to the modem's commands: a
    // line counts only if the line carries on to the server after it too.
    const bool onLine = Comm1->reachesServer();
    const bool hidden = lineHidden();
    writeLine(text);
    const bool reached = onLine && Comm1->reachesServer();
    if (reached && !hidden) {
        echoSent(text);
        // The server takes a log-in only before it has taken one.
        const std::optional<QString> character =
            character_.isEmpty() ? CallLogIn::connectCharacter(text) : std::nullopt;
        if (character) {
            logIn_.connectSent(*character);
        }
    }
    return reached;
}

void Session::echoSent(const QString& text) {
    if (echoCommands_) {
        transcript_.echoCommand(text);
    }
}

bool Session::sendCommandLine(const QString& text) {
    if (!Comm1->isOpen()) {
        return false;
    }
    // What the server asked for without showing it is its answer alone: it is neither a
    // command of the program's nor recorded.
    const bool hidden = lineHidden();
    // A typed farewell ends the ready session as the QUIT button does, room marker and all.
    if (!hidden && text == QLatin1String(commands::Farewell) && SessionReady()) {
        Quit();
        if (recorder_.isRecording()) {
            recordMacroLine(text);
        }
        playerSent(text);
        return true;
    }
    // What goes to the modem's commands is no request to the server.
    const bool toServer = sendToServer(text);
    if (hidden) {
        playerSent(text);
        return true;
    }
    if (text == QLatin1String("who") || text == QLatin1String("WHO")) {
        if (toServer) {
            receivePath_.playerList().request(
                text == QLatin1String("who") ? WhoMode::RoomList : WhoMode::FullList, false);
            setStatus(status_text::gettingPlayerInfo());
        }
    } else if (toServer && SessionReady() && !text.isEmpty()) {
        replyOwed();
    }
    if (recorder_.isRecording()) {
        recordMacroLine(text);
    }
    playerSent(text);
    return true;
}

void Session::sendCommand(const QString& text) {
    if (sendToServer(text)) {
        replyOwed();
    }
}

void Session::requestPlayerList(tavolin::WhoMode mode) {
    if (!sendToServer(mode == WhoMode::FullList ? QStringLiteral("WHO") : QStringLiteral("who"))) {
        return;  // the modem's commands send no list
    }
    receivePath_.playerList().request(mode, true);
    replyOwed();
    setStatus(status_text::gettingPlayerInfo());
}

void Session::replyOwed() {
    // Without reply markers, the server's answer to a mark after the command is the reply.
    if (!lag_.measuringRoundTrips()) {
        lag_.replyOwed();
    } else if (Comm1->markRoundTrip()) {
        lag_.roundTripAsked();
    }
}

void Session::roundTripMarked() {
    if (const std::optional<int> waited = lag_.roundTripAnswered()) {
        answerReceived(*waited);
    }
}

void Session::resetLag() {
    lag_.reset();
    emit lagColourChanged(lag_meter::Colour::Grey);
}

void Session::recordMacroLine(const QString& line) {
    const QString path = recorder_.path();
    const QString problem = recorder_.record(line);
    if (!problem.isEmpty()) {
        emit warning(QStringLiteral("Error writing file %1\n%2\nThe recording has stopped.")
                         .arg(path, problem),
                     QStringLiteral("FILE ERROR"));
    }
}

void Session::playMacro(int key) {
    if (!player_.play(findMacroFile(ProgramPath(), key))) {
        emit warning(QStringLiteral("No Macro Defined for User %1").arg(key + 1),
                     QStringLiteral("ERROR"));
    }
}

// ---- Output pause, clock and lag ----

void Session::setOutputPaused(bool paused) {
    OutputPaused_ = paused;
    if (paused) {
        if (Comm1->isOpen()) {
            setStatus(status_text::outputPaused());
        }
        return;
    }
    setStatus(call_.status(Comm1->isOpen()));
    // Held text appears at once rather than with the next arrival.
    ReceiveText();
}

void Session::tick() {
    if (const auto caption = clock_.tick()) {
        emit clockCaptionChanged(*caption);
    }
    // What the log holds reaches the disk within a second.
    if (Logging() && !logFile_.sync()) {
        logFailed();
    }
    secondPassedForCalls();
    if (const auto lag = lag_.tick()) {
        if (lag->colour) {
            emit lagColourChanged(*lag->colour);
        }
        emit lagCaptionChanged(lag->caption);
    }
    // While the output is paused what came waits unread, so the server is not quiet.
    if (!OutputPaused_) {
        receivePath_.secondPassed(SessionReady());
        tellReceivedStatus();
    }
}

void Session::switchClock(bool on) {
    emit clockCaptionChanged(clock_.switchClock(on));
}

// ---- Zoom ----

void Session::zoomIn() {
    rememberZoom(zoom_.zoomIn());
}

void Session::zoomOut() {
    rememberZoom(zoom_.zoomOut());
}

void Session::zoomToActualSize() {
    rememberZoom(zoom_.actualSize());
}

void Session::rememberZoom(bool changed) {
    if (!changed) {
        return;
    }
    settings_.rememberZoom(zoom_.percent());
    emit zoomChanged(zoom_.percent());
}

// ---- Session log ----

LogOpenResult Session::openLog(const LogRequest& request) {
    const int error = logFile_.open(request.path, request.mode);
    return LogOpenResult::fromError(error, logFile_.errorString());
}

void Session::logDialogFinished(bool accepted) {
    // A line that failed meanwhile ended the session, and the log with it.
    if (Logging() && (!accepted || !SessionReady())) {
        logFile_.close();
    }
    emit loggingChanged(Logging());
}

void Session::closeLog() {
    const bool written = logFile_.close();
    emit loggingChanged(false);
    if (!written) {
        logFailed();
    }
}

void Session::logFailed() {
    logFile_.close();
    emit loggingChanged(false);
    emit warning(QStringLiteral("The session log %1 could not be written and was closed:\n%2")
                     .arg(logFile_.fileName(), logFile_.errorString()),
                 QString());
}

// ---- Receiving ----

void Session::ReceiveText() {
    if (OutputPaused_) {
        return;  // the data waits in the line until the pause ends
    }
    readWaiting();
    finishReceiving();
    if (call_.sessionEndOwed()) {
        endSessionWithCall();
    }
}

bool Session::readWaiting() {
    const QByteArray received = Comm1->readAll();
    logReceived_ = !Comm1->readWasEcho();
    if (logReceived_ && !received.isEmpty()) {
        logIn_.heard();
    }
    receivePath_.feed(received, SessionReady());
    logReceived_ = true;
    return !received.isEmpty();
}

void Session::finishReceiving() {
    tellReceivedStatus();
    if (Logging() && !logFile_.flush()) {
        logFailed();
    }
}

void Session::tellReceivedStatus() {
    if (receivedStatus_) {
        setStatus(*receivedStatus_);
        receivedStatus_.reset();
    }
}

void Session::showLine(const QString& text, bool lineEnd, const StyleRuns& runs) {
    logIn_.received(text, lineEnd);
    transcript_.showReceived(text, lineEnd, runs, logReceived_);
}

void Session::answerReceived(int lagSeconds) {
    emit lagColourChanged(lag_meter::Colour::Grey);
    if (lagSeconds > 0) {
        emit lagCaptionChanged(lag_meter::caption(lagSeconds));
    }
}

void Session::roomLineRead(qint64 RoomRef, const QString& RoomName) {
    emit roomChanged(RoomRef, RoomName);
}

void Session::repliesUnmarked() {
    emit lagColourChanged(lag_meter::Colour::Grey);
    if (Comm1->canMarkRoundTrip()) {
        lag_.measureRoundTrips();
        emit lagCaptionChanged(lag_meter::restCaption());
    } else {
        emit lagCaptionChanged(lag_meter::unmeasuredCaption());
    }
    receivedStatus_ = status_text::repliesNotMarked();
}

void Session::setStatusText(const QString& text) {
    receivedStatus_ = text;
}

void Session::playerListsRead(const PlayerLists& lists) {
    emit playerListsReady(lists);
}

}  // namespace tavolin
