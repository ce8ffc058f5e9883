#pragma once

#include <QString>
#include <chrono>
#include <optional>

namespace tavolin {

// Which desktop notifications the lines that notify become. Each line is a notification of its
// own, so that a player who was away finds every one; only lines that come within a short spell
// of a notification's first line fold into it, which then says how many lines it holds. However
// many lines come, notifications go out no faster than two a second. The caller's clock tells
// the time at every call.
class NotificationFolding {
public:
    using Milliseconds = std::chrono::milliseconds;

    // Lines that come this soon after a notification's first line join it.
    static constexpr Milliseconds FoldSpell{2000};
    // The least time between two notifications sent (a new one or one changed): two a second.
    static constexpr Milliseconds LeastGap{500};
    // The longest body sent; a longer text is cut with "...".
    static constexpr qsizetype MaxBodyLength = 400;

    struct Notice {
        QString summary;
        QString body;
        // Whether it changes the notification sent last instead of being a new one.
        bool replacesLast = false;
        friend bool operator==(const Notice&, const Notice&) = default;
    };

    // A line to tell came at `now`, under `summary`.
    void add(const QString& summary, const QString& line, Milliseconds now);
    // The notice to send at `now`, if one is due; it counts as sent.
    std::optional<Notice> take(Milliseconds now);
    // When the next notice falls due; nothing when none waits.
    std::optional<Milliseconds> dueAt() const;
    // The notifications could not be told: what waits is dropped, and the next line begins a new
    // one.
    void forget();

private:
    // The lines of one notification.
    struct Gathered {
        Milliseconds start{};
        QString summary;
        QString body;
        int lines = 0;
        bool sent = false;     // told at least once
        bool changed = false;  // holds lines not told yet
    };

    static void append(Gathered& gathered, const QString& line);
    static Notice noticeOf(const Gathered& gathered);

    // The notification before the newest, still to be told its last lines; the newest one.
    std::optional<Gathered> earlier_;
    std::optional<Gathered> newest_;
    std::optional<Milliseconds> lastSent_;
};

}  // namespace tavolin
