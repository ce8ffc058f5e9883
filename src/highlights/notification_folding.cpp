#include "highlights/notification_folding.h"

namespace tavolin {

using namespace Qt::StringLiterals;

void NotificationFolding::add(const QString& summary, const QString& line, Milliseconds now) {
    // A notification not told yet takes every line until it is: none is lost by waiting.
    if (newest_ && (!newest_->sent || now - newest_->start < FoldSpell)) {
        newest_->summary = summary;
        append(*newest_, line);
        return;
    }
    // The newest was told, so the one before it was too: at most two ever wait.
    if (newest_ && newest_->changed) {
        earlier_ = std::move(newest_);
    }
    newest_ = Gathered{now, summary, {}, 0, false, false};
    append(*newest_, line);
}

void NotificationFolding::append(Gathered& gathered, const QString& line) {
    ++gathered.lines;
    gathered.changed = true;
    // A full body stays as it is; the count still tells of the lines after it.
    if (gathered.body.size() >= MaxBodyLength) {
        return;
    }
    QString body = gathered.lines == 1 ? line : gathered.body + u'\n' + line;
    if (body.size() > MaxBodyLength) {
        body = body.first(MaxBodyLength - 3) + u"..."_s;
    }
    gathered.body = body;
}

NotificationFolding::Notice NotificationFolding::noticeOf(const Gathered& gathered) {
    const QString summary = gathered.lines == 1
                                ? gathered.summary
                                : u"%1 (%2 lines)"_s.arg(gathered.summary).arg(gathered.lines);
    return {summary, gathered.body, gathered.sent};
}

std::optional<NotificationFolding::Notice> NotificationFolding::take(Milliseconds now) {
    const std::optional<Milliseconds> due = dueAt();
    if (!due || now < *due) {
        return std::nullopt;
    }
    lastSent_ = now;
    if (earlier_) {
        const Notice notice = noticeOf(*earlier_);
        earlier_.reset();
        return notice;
    }
    const Notice notice = noticeOf(*newest_);
    newest_->sent = true;
    newest_->changed = false;
    return notice;
}

std::optional<NotificationFolding::Milliseconds> NotificationFolding::dueAt() const {
    if (!earlier_ && !(newest_ && newest_->changed)) {
        return std::nullopt;
    }
    return lastSent_ ? *lastSent_ + LeastGap : Milliseconds::min();
}

void NotificationFolding::forget() {
    earlier_.reset();
    newest_.reset();
}

}  // namespace tavolin
