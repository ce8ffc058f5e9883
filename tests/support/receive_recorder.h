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
    };

    explicit ReceiveRecorder(Keep keep = Keep::Everything) : keep_(keep) {}

    void showLine(const QString& text, bool lineEnd) override {
        characters += text.size();
        lines += lineEnd ? 1 : 0;
        if (keep_ == Keep::CountsOnly) {
            return;
        }
        shows.append({text, lineEnd, events.size()});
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

    // Forgets what was recorded so far.
    void clear() { *this = ReceiveRecorder(keep_); }

    // Everything but shown text, in order.
    QStringList events;
    QString shown;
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
