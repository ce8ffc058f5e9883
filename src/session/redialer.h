#pragma once

#include <QString>

namespace tavolin {

// Dials a call again that the server ended, for a phonebook entry that asks for it: after 2, 4,
// 8 ... up to 60 seconds, counted in the session's one-second ticks. The waits start afresh only
// after a call that stayed up for minutes or in which the player typed, so a server that ends
// every call soon after it came up is not dialed ever faster. Five redials in a row that each
// ended soon stop it, and so do a refused log-in, a refused certificate and the player.
class Redialer {
public:
    static constexpr int FirstWait = 2;
    static constexpr int LongestWait = 60;
    // A call that ends before this many seconds have passed ended soon.
    static constexpr int ShortCallSeconds = 120;
    // Redialed calls in a row that ended soon and stop the redialing.
    static constexpr int ShortCallsToStop = 5;
    // A call up this long starts the waits afresh.
    static constexpr int SettledCallSeconds = 300;

    enum class Phase { Off, Waiting, Dialing };
    enum class Ending { Over, Waiting, StoppedAfterShortCalls };

    // The seconds waited before the redial after `failures` calls or dials that failed in a row.
    static int waitBefore(int failures);

    // A call came up; `reconnect` when its phonebook entry asks for redialing.
    void callBegan(bool reconnect);
    // The player sent a command in the call that is up: someone is there.
    void playerTyped();
    // The server refused the log-in of the call that is up: its end is not redialed, until the
    // player dials again.
    void logInRefused();
    // The call ended; `dropped` when the server ended it without the player asking.
    Ending callEnded(bool dropped);
    // A redial did not come about, for `why`.
    void dialFailed(const QString& why);
    // One second passed; true when it is time to dial.
    bool secondPassed();
    // The player dials now, without waiting longer.
    void dialingNow();
    void stop();

    Phase phase() const { return phase_; }
    // What the status strip says while a redial waits, and the whole of it.
    QString statusText() const;
    QString wholeStatusText() const;

private:
    void wait(QString why);
    void settle();

    Phase phase_ = Phase::Off;
    bool armed_ = false;     // the call that is up is redialed when it is dropped
    bool redialed_ = false;  // the call that is up was placed by a redial
    bool playerDialing_ = false;
    bool typedIn_ = false;
    int upSeconds_ = 0;
    int failures_ = 0;
    int shortCalls_ = 0;
    int left_ = 0;
    QString why_;
};

}  // namespace tavolin
