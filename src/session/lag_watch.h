#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "session/lag_meter.h"

namespace tavolin {

// The lag meter as the status strip shows it: it owns the meter, hears every event that
// changes the wait (a reply owed, an answer and its wait, replies found unmarked, a reset, the
// set-up sent, a call's end, the tick) and turns each into the caption and colour, told at
// once whenever either changes.
class LagWatch : public QObject {
    Q_OBJECT
public:
    explicit LagWatch(QObject* parent = nullptr);

    // The meter the receive path counts the server's answers on.
    LagMeter& meter() { return meter_; }
    const LagMeter& meter() const { return meter_; }
    const QString& caption() const { return caption_; }
    lag_meter::Colour colour() const { return colour_; }

    // A command that counts as a reply went to the server. While round trips are measured, the
    // server's answer to a mark after it is the reply: `markRoundTrip` asks for one, and says
    // whether it went out.
    void replyOwed(const std::function<bool()>& markRoundTrip);
    // The server answered a command after `lagSeconds` (0 when there was no wait to show).
    void answerReceived(int lagSeconds);
    // The server answered the oldest mark still out.
    void roundTripMarked();
    // The server does not mark its replies; `canMarkRoundTrips` when the line can have it mark
    // each command it has read instead.
    void repliesUnmarked(bool canMarkRoundTrips);
    // Nothing is owed any more: the meter rests grey, its caption kept.
    void reset();
    // The session's set-up lines went out: the server's answers tell anew whether there is lag
    // to measure.
    void setUpSent();
    // A call came up or ended: the marks still out are gone with it.
    void callChanged();
    // The call ended: nothing is owed, and nothing is being measured.
    void callEnded();
    // One second passed.
    void tick();

signals:
    void changed(const QString& caption, tavolin::lag_meter::Colour colour);

private:
    void show(const QString& caption, lag_meter::Colour colour);

    LagMeter meter_;
    QString caption_ = lag_meter::restCaption();
    lag_meter::Colour colour_ = lag_meter::Colour::Grey;
};

}  // namespace tavolin
