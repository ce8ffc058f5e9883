#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "session/receive_path.h"

namespace tavolin::testing {

// Records everything the receive path and the player-list reader hand on. Shown text is
// gathered as the box would get it, each line end as CR LF, so pieces of one line shown apart
// read the same as the whole line; everything else is kept as readable events ("answer lag=3",
// "room 123 'Hall'", "lists awake=[Ann] ... heading 'x'"), so a failed comparison prints what
// happened. Counting only, it keeps no text at all and costs the path next to nothing.
class ReceiveRecorder : public ReceiveSink {
public:
    enum class Keep { Everything, CountsOnly };

    struct Shown {
        QString text;
        bool lineEnd = false;
        qsizetype eventsBefore = 0;  // the events recorded before it, for their order
        StyleRuns runs;
    };

    explicit ReceiveRecorder(Keep keep = Keep::Everything) : keep_(keep) {}

    void showLine(const QString& text, bool lineEnd, const StyleRuns& runs) override {
        characters += text.size();
        lines += lineEnd ? 1 : 0;
        styledRuns += runs.size();
        if (keep_ == Keep::CountsOnly) {
            return;
        }
        shows.append({text, lineEnd, events.size(), runs});
        join(shownRuns, runs, shown.size());
        shown += text;
        if (lineEnd) {
            shown += QStringLiteral("\r\n");
        }
    }
    void answerReceived(int lagSeconds) override {
        if (note()) {
            events << QStringLiteral("answer lag=%1").arg(lagSeconds);
        }
    }
    void roomLineRead(qint64 RoomRef, const QString& RoomName) override {
        ++rooms;
        if (note()) {
            events << QStringLiteral("room %1 '%2'").arg(RoomRef).arg(RoomName);
        }
    }
    void repliesUnmarked() override {
        if (note()) {
            events << QStringLiteral("replies unmarked");
        }
    }
    void setStatusText(const QString& text) override {
        status = text;
        if (note()) {
            statuses << text;
            events << QStringLiteral("status '%1'").arg(text);
        }
    }
    void playerListsRead(const PlayerLists& read) override {
        lists = read;
        if (!read.heading.isEmpty()) {
            heading = read.heading;
            ++shownLists;
        }
        if (note()) {
            events << describe(read);
        }
    }

    // A player-list reply in one line: each list's names in order, and the heading.
    static QString describe(const PlayerLists& read) {
        static const char* const names[] = {"awake", "idle", "asleep", "puppets"};
        QString text = QStringLiteral("lists");
        for (std::size_t i = 0; i < read.names.size(); ++i) {
            text += QStringLiteral(" %1=[%2]")
                        .arg(QLatin1String(names[i]), read.names[i].join(QStringLiteral(", ")));
        }
        return text + QStringLiteral(" heading '%1'").arg(read.heading);
    }

    // `text` with the stretches that `runs` cover marked: "{fg1 bold}red{} plain", where fgN
    // and bgN are colours of the sixteen, "bold", "ul" and "inv" the rest.
    static QString marked(const QString& text, const StyleRuns& runs) {
        QString out;
        qsizetype at = 0;
        for (const StyleRun& run : runs) {
            QStringList style;
            if (run.style.foreground != TextStyle::DefaultColour) {
                style << QStringLiteral("fg%1").arg(run.style.foreground);
            }
            if (run.style.background != TextStyle::DefaultColour) {
                style << QStringLiteral("bg%1").arg(run.style.background);
            }
            if (run.style.has(TextStyle::Bold)) {
                style << QStringLiteral("bold");
            }
            if (run.style.has(TextStyle::Underline)) {
                style << QStringLiteral("ul");
            }
            if (run.style.has(TextStyle::Inverse)) {
                style << QStringLiteral("inv");
            }
            out += text.mid(at, run.start - at) + QLatin1Char('{') + style.join(QLatin1Char(' ')) +
                   QLatin1Char('}') + text.mid(run.start, run.length) + QStringLiteral("{}");
            at = run.end();
        }
        return out + text.mid(at);
    }
    // Adds `more`, the runs of text put after `offset` characters, to `runs`, a run that meets
    // the last one in its style joined to it.
    static void join(StyleRuns& runs, const StyleRuns& more, qsizetype offset) {
        for (StyleRun run : more) {
            run.start += offset;
            if (!runs.isEmpty() && runs.back().end() == run.start &&
                runs.back().style == run.style) {
                runs.back().length += run.length;
            } else {
                runs.append(run);
            }
        }
    }
    // All text shown so far, marked with its runs.
    QString shownMarked() const { return marked(shown, shownRuns); }

    // Forgets what was recorded so far.
    void clear() { *this = ReceiveRecorder(keep_); }

    // Everything but shown text, in order.
    QStringList events;
    QString shown;
    // The runs of `shown`, pieces of one row joined.
    StyleRuns shownRuns;
    QList<Shown> shows;
    // The last status text, and every one in order.
    QString status;
    QStringList statuses;
    // The last lists a reply gave, the last heading shown, and how many replies were shown.
    PlayerLists lists;
    QString heading;
    int shownLists = 0;
    int rooms = 0;
    qsizetype characters = 0;
    qsizetype lines = 0;
    qsizetype styledRuns = 0;
    qsizetype eventCount = 0;

private:
    // Counts an event; true when its text is to be kept.
    bool note() {
        ++eventCount;
        return keep_ == Keep::Everything;
    }

    Keep keep_;
};

}  // namespace tavolin::testing
