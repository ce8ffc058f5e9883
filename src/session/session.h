#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "characters/key_stores.h"
#include "players/player_list_reader.h"
#include "serial/line.h"
#include "serial/line_sender.h"
#include "serial/port_descriptions.h"
#include "session/call_follower.h"
#include "session/call_state.h"
#include "session/game_clock.h"
#include "session/lag_watch.h"
#include "session/log_keeper.h"
#include "session/player_list_requests.h"
#include "session/receive_loop.h"
#include "session/receive_path.h"
#include "session/send_charset.h"
#include "session/session_commands.h"
#include "session/session_line.h"
#include "session/session_macros.h"
#include "session/session_options.h"
#include "session/session_settings.h"
#include "session/transcript.h"
#include "settings/settings_file.h"

namespace tavolin {

class Modem;
class SettingsStore;

// The session's states; the enabled marks of the windows follow them.
enum class SessionState { PortClosed, PortOpen, SessionReady };

// One session with a server: the line (a serial port or the built-in modem), what it brings in,
// the answers owed, the room, the player lists, the log, the macros and the settings the
// session runs with. It knows no window: the windows follow its signals and call its actions.
// Its parts do the work: the calls (CallFollower), the lag meter (LagWatch), the player-list
// requests (PlayerListRequests) and the macros (SessionMacros); every line goes out through its
// one send().
class Session : public QObject, public LineSender, private ReceiveSink, private CallHost {
    Q_OBJECT
public:
    explicit Session(SettingsStore& settings, QObject* parent = nullptr);
    ~Session() override;

    // "Tavolin " and the version: the caption while no room is known, and the modem's name.
    static QString baseCaption();

    // ---- Its state: what the windows' marks, captions and the status strip follow ----
    SessionState sessionState() const { return state_; }
    bool SessionReady() const { return state_ == SessionState::SessionReady; }
    const Line& line() const { return line_.line(); }
    // The text the status strip shows, and the whole of what it says when that is more.
    const QString& statusText() const { return status_; }
    const QString& wholeStatusText() const { return wholeStatus_; }
    // The answers owed and the lag the server's last answer took.
    int PendingReplies() const { return lag_.meter().PendingReplies(); }
    int LagSeconds() const { return lag_.meter().LagSeconds(); }
    // The player-list request being answered, and the lines of the answer read so far.
    tavolin::WhoMode WhoMode() const { return receivePath_.playerList().WhoMode(); }
    int WhoLineCount() const { return receivePath_.playerList().WhoLineCount(); }
    // The room the server last named.
    qint64 RoomRef() const { return receivePath_.RoomRef(); }
    const QString& RoomName() const { return receivePath_.RoomName(); }
    // Which world the session plays: the phonebook entry's number, or else the address, of the
    // built-in modem's call while it is up; the port ("COM 2") while a serial line is open;
    // empty while neither is known.
    QString worldName() const;
    // Whether the line is the built-in modem, whose worlds are its calls.
    bool callsOverModem() const;
    bool OutputPaused() const { return receiveLoop_.paused(); }

    // ---- Its parts, asked directly for what is theirs ----
    // The settings the session runs with (paths, ports, window places), and their saving.
    SessionSettings& settings() { return settings_; }
    // The view options: colours, echo, highlights and zoom, each saved and told as it changes.
    SessionOptions& options() { return options_; }
    const SessionOptions& options() const { return options_; }
    // What was shown: the output box's rows, the review behind them, the echo and the log.
    Transcript& transcript() { return transcript_; }
    const Transcript& transcript() const { return transcript_; }
    // The session log: its file, its opening by the log dialog and its closing.
    LogKeeper& log() { return log_; }
    const LogKeeper& log() const { return log_; }
    // The macro keys' names, the recorder and the player.
    SessionMacros& macros() { return macros_; }
    const SessionMacros& macros() const { return macros_; }
    // The calls: log-in, redial, the password key's places, certificate questions.
    CallFollower& calls() { return calls_; }
    GameClock& clock() { return clock_; }

    // ---- Starting, opening the line and leaving ----
    // Reads the settings file and takes its values, the macro key names among them; the
    // result's warning is empty when all went well.
    LoadResult loadSettings();
    // Opens the port the settings name, as the serial line or the built-in modem; returns why
    // it could not be opened, or an empty text. The port opened is remembered in the settings
    // file.
    QString openPort(const LineSettings& settings);
    // The port dialog of start-up was left: when it opened the line, the modem's set-up string
    // goes out.
    void startUpPortChosen();
    // Sends the set-up lines that make the session ready.
    void Initialize();
    // Says goodbye to the server and leaves the ready session.
    void Quit();
    // Reads the phonebook and its charsets anew from the settings file, for the next dial: a
    // world added or changed in the Worlds window is dialed by its new entry.
    void reloadPhonebook();
    // Closes every file the session holds open and then the line.
    void shutDown();

    // ---- Sending ----
    // LineSender: the one way out for every line, in the line's character set, no copy of it
    // left behind. A line that reached the server and that the server does not hide is echoed
    // (as options say) and heard by the log-in; one that counts as a reply has the lag meter
    // wait for it; one recorded goes into the macro being recorded. The program's own lines
    // (Echo::Never) are only written, and send() says false for them.
    bool send(const QString& text, const SendOptions& options) override;
    bool ReachesServer() const override;
    qint64 bytesQueued() const override;
    // Whether a line sent now is one the server asked for without showing it (it echoes, as
    // at its password prompt): such a line is neither echoed, logged nor recorded.
    bool lineHidden() const;
    // The input line's command; false when no line is open and nothing was sent.
    bool sendCommandLine(const QString& text);
    // The Players and Full Who buttons' request; the status says it is under way.
    void requestPlayerList(tavolin::WhoMode mode);
    // Plays the macro of `key`; a warning when it has none.
    void playMacro(int key);

    // ---- The player's controls over time: pause, lag meter and clock ----
    // While the output is paused, what the line brings waits in it.
    void setOutputPaused(bool paused);
    // No answer is owed any more; the lag meter rests.
    void resetLag();
    // The one-second tick of the game clock, the log's disk sync and the lag meter.
    void tick();
    void switchClock(bool on);

signals:
    // `whole` is the whole of what the status says when `text` is its short form, else empty.
    void statusChanged(const QString& text, const QString& whole);
    void stateChanged(tavolin::SessionState state);
    // The port fields of the status strip.
    void portChanged(const QString& port, const QString& speed);
    void roomChanged(qint64 RoomRef, const QString& RoomName);
    // The lag meter's field: what it says, and the colour of the wait.
    void lagChanged(const QString& caption, tavolin::lag_meter::Colour colour);
    void clockCaptionChanged(const QString& caption);
    void playerListsReady(const tavolin::PlayerLists& lists);
    // Something went wrong that the user is to be told; `title` may be empty.
    void warning(const QString& text, const QString& title);

private:
    // Follows `line`, the line chosen.
    void useLine(Line& line);
    // The "[Charsets]" value of the phonebook number the call that is up was dialed to, if it
    // has one.
    std::optional<QString> calledEntryCharset() const;
    void setState(SessionState state);
    void setUpModem();
    void setStatus(const QString& text, const QString& whole = QString());
    void lineFailed(const QString& reason);
    void carrierChanged(bool up);
    // The player sent `text` from the input line: the calls hear of it.
    void playerSent(const QString& text);
    // Ends the session once the call is gone, after reading what came before its end.
    void endSessionWithCall();
    // Closes the log and goes back to the open port.
    void leaveSession();
    // Writes `text` and a carriage return in the line's character set, wiping the copies.
    void writeLine(const QString& text);
    // Shows, and logs, the command `text` that reached the server, while echo is on.
    void echoSent(const QString& text);

    // The line has bytes waiting; the session ends once it has read what came before the
    // call's end.
    void ReceiveText();

    // ReceiveSink
    void showLine(const QString& text, bool lineEnd, const StyleRuns& runs) override;
    void answerReceived(int lagSeconds) override;
    void roomLineRead(qint64 RoomRef, const QString& RoomName) override;
    void repliesUnmarked() override;
    void setStatusText(const QString& text) override;
    void playerListsRead(const PlayerLists& lists) override;

    // CallHost
    bool isReady() const override { return SessionReady(); }
    const QString& statusNow() const override { return status_; }
    QString lineStatus() const override;
    bool outputPaused() const override { return receiveLoop_.paused(); }
    void showStatus(const QString& text, const QString& whole) override;
    void makeReady(bool backWhereLeft) override;

    SessionState state_ = SessionState::PortClosed;
    QString status_;
    // The port field of the line opened last.
    QString portField_;
    QString wholeStatus_;
    SessionLine line_{settings_,
                      [this](const CertificatePrompt& prompt, std::function<void(bool)> answer) {
                          calls_.certificatePrompted(prompt, std::move(answer));
                      }};
    LagWatch lag_;
    ReceivePath receivePath_{lag_.meter(), *this};
    ReceiveLoop receiveLoop_{receivePath_,
                             {.sessionReady = [this] { return SessionReady(); },
                              .heard = [this] { calls_.heard(); },
                              .finished = [this] { log_.flush(); },
                              .showStatus = [this](const QString& text) { setStatus(text); }}};
    PlayerListRequests playerLists_{*this, receivePath_.playerList()};
    SendCharset sendCharset_;
    CallState call_;
    GameClock clock_;
    LogKeeper log_{[this] { return SessionReady(); }};
    Transcript transcript_{log_.file()};
    SessionMacros macros_;
    CallFollower calls_{*this, *this};

    SessionSettings settings_;
    SessionOptions options_{settings_, receivePath_, transcript_};
};

}  // namespace tavolin
