#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tavolin {

// The lag meter: seconds the server owes an answer, a colour from 30 and another from 60.
namespace lag_meter {

enum class Colour { Grey, Yellow, Red };

struct Change {
    QString caption;
    std::optional<Colour> colour;  // set only on the tick that changes it
};

QString caption(int seconds);
// `caption` and then the same in ever fewer words, for a field too narrow for the whole of it.
QStringList captionForms(const QString& caption);
// The caption while nothing is being measured.
QString restCaption();
// The caption while the server gives nothing to measure by.
QString unmeasuredCaption();

}  // namespace lag_meter

// The replies the server owes and how long the oldest has been waited for.
class LagMeter {
public:
    int PendingReplies() const { return PendingReplies_; }
    int LagSeconds() const { return LagSeconds_; }

    // A command went to the server: one more answer is owed, if answers can be told.
    void replyOwed() {
        if (measuring_) {
            ++PendingReplies_;
        }
    }
    // The server does not mark its answers: none is owed, and none is counted until measuring
    // starts again.
    void stopMeasuring() {
        measuring_ = false;
        byRoundTrips_ = false;
        reset();
    }
    void startMeasuring() {
        measuring_ = true;
        byRoundTrips_ = false;
    }
    bool measuring() const { return measuring_; }
    // The server's replies carry no marker, but the line can have the server mark each command
    // it has read: from now on a reply is owed for each mark asked, and its answer is the reply.
    void measureRoundTrips() {
        stopMeasuring();
        measuring_ = true;
        byRoundTrips_ = true;
    }
    bool measuringRoundTrips() const { return byRoundTrips_; }
    // The server answered one command: one reply less is owed (never below none) and the meter
    // starts again. Returns the wait it ended. Nothing while round trips are measured instead.
    int answerOneReply();

    // A mark went to the server after a command.
    void roundTripAsked();
    // The server answered the oldest mark still out; returns the wait it ended, or nothing when
    // the mark was asked before the meter last let go of the replies owed.
    std::optional<int> roundTripAnswered();
    // The call is gone, and with it the marks that were still out.
    void forgetRoundTrips() { marksOut_ = 0; }
    // Nothing is owed any more.
    void reset();
    // One tick; nothing while no reply is owed.
    std::optional<lag_meter::Change> tick();

private:
    int PendingReplies_ = 0;
    int LagSeconds_ = 0;
    bool measuring_ = true;
    bool byRoundTrips_ = false;
    // Marks asked and not answered yet, in this call. The newest PendingReplies_ of them are
    // owed; older ones were let go of by a reset and are answered in vain.
    int marksOut_ = 0;
};

}  // namespace tavolin
