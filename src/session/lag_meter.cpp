/*
 * Counts the seconds the server keeps a reply waiting and words them for a caption. Each request
 * raises PendingReplies_, tick counts while any is owed, and an answer lowers it and sets the wait
 * back to 0. byRoundTrips_ decides which answers count: those given to answerOneReply or those to
 * roundTripAnswered.
 */
#include "session/lag_meter.h"

namespace tavolin {

namespace lag_meter {

QString caption(int seconds) {
    return QStringLiteral(" Current Lag: %1 secs").arg(seconds);
}

QStringList captionForms(const QString& caption) {
    static const QString whole = QStringLiteral(" Current Lag:");
    static const QString seconds = QStringLiteral(" secs");
    if (!caption.startsWith(whole)) {
        return {caption};
    }
    const QString fewer = QStringLiteral(" Lag:") + caption.sliced(whole.size());
    if (!fewer.endsWith(seconds)) {
        return {caption, fewer};
    }
    // For example " Current Lag: 35 secs", " Lag: 35 secs" and " Lag: 35 s".
    return {caption, fewer, fewer.chopped(seconds.size()) + QStringLiteral(" s")};
}

QString restCaption() {
    return QStringLiteral(" Current Lag:");
}

QString unmeasuredCaption() {
    return QStringLiteral(" Lag: not measured");
}

}  // namespace lag_meter

int LagMeter::answerOneReply() {
    if (byRoundTrips_) {
        return 0;
    }
    const int waited = LagSeconds_;
    if (PendingReplies_ > 0) {
        --PendingReplies_;
    }
    LagSeconds_ = 0;
    return waited;
}

void LagMeter::roundTripAsked() {
    ++marksOut_;
    replyOwed();
}

std::optional<int> LagMeter::roundTripAnswered() {
    if (marksOut_ <= 0) {
        return std::nullopt;
    }
    // Marks are answered oldest first. With 3 out and 1 owed after a reset, 3 and then 2 exceed 1,
    // so two answers are passed over and the third counts.
    const bool owed = byRoundTrips_ && marksOut_ <= PendingReplies_;
    --marksOut_;
    if (!owed) {
        return std::nullopt;
    }
    const int waited = LagSeconds_;
    --PendingReplies_;
    LagSeconds_ = 0;
    return waited;
}

void LagMeter::reset() {
    PendingReplies_ = 0;
    LagSeconds_ = 0;
}

std::optional<lag_meter::Change> LagMeter::tick() {
    if (PendingReplies_ <= 0) {
        return std::nullopt;
    }
    ++LagSeconds_;
    lag_meter::Change change{lag_meter::caption(LagSeconds_), std::nullopt};
    // Tested for equality, so each colour is reported once, not at every later tick.
    if (LagSeconds_ == 30) {
        change.colour = lag_meter::Colour::Yellow;
    } else if (LagSeconds_ == 60) {
        change.colour = lag_meter::Colour::Red;
    }
    return change;
}

}  // namespace tavolin
