#pragma once

#include <QString>

namespace tavolin {

// Dials a call again that the server ended, for a phonebook entry that asks for it: after 2, 4,
// 8 ... up to 60 seconds, counted in the session's one-second ticks, until a call stays up. A
// server that ends the call at once several times in a row stops it, and so does the player.
class Redialer {
public:
    static constexpr int FirstWait = 2;
    static constexpr int LongestWait = 60;
    // A call that ends before this many seconds have passed was ended at once.
    static constexpr int QuickCallSeconds = 10;
    // Calls ended at once in a row that stop the redialing.
    static constexpr int QuickDropsToStop = 3;

    enum class Phase { Off, Waiting, Dialing };
    enum class Ending { Over, Waiting, StoppedAfterQuickDrops };

    // The seconds waited before the redial after `failures` calls or dials that failed in a row.
    static int waitBefore(int failures);

    // A call came up; `reconnect` when its phonebook entry asks for redialing.
    void callBegan(bool reconnect);
    // The call ended; `dropped` when the server ended it without the player asking.
    Ending callEnded(bool dropped);
    // A redial did not come about, for `why`.
    void dialFailed(const QString& why);
    // One second passed; true when it is time to dial.
    bool secondPassed();
    // The dial goes out now, without waiting longer.
    void dialingNow();
    void stop();

    Phase phase() const { return phase_; }
    int secondsLeft() const { return left_; }
    // What the status strip says while a redial waits.
    QString statusText() const;

private:
    void wait(QString why);

    Phase phase_ = Phase::Off;
    bool armed_ = false;  // the call that is up is redialed when it is dropped
    int upSeconds_ = 0;
    int failures_ = 0;
    int quickDrops_ = 0;
    int left_ = 0;
    QString why_;
};

}  // namespace tavolin
