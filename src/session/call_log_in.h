#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QTimer>
#include <memory>
#include <optional>

#include "characters/key_stores.h"
#include "serial/line_sender.h"

namespace tavolin {

class PasswordKeys;
class SettingsStore;

// The log-in of a call. It logs the stored character that a phonebook entry names in, once the
// server has greeted the call: after two seconds without a byte from it, or at once when its
// text asks to "connect". The connect line goes out as the connect dialog sends it, only while
// the line reaches the server, so the modem never echoes it; it is never recorded, and shown and
// logged only by the echo of sent commands, with its password masked. The server's text only
// says when: what is sent comes from the settings file alone.
//
// It also tells whether the server took a log-in, whoever sent the connect line: one of the
// server's refusal sentences before it has answered and fallen quiet is a refusal; its answer
// followed by two quiet seconds (or an answer that goes on for long) is its acceptance.
class CallLogIn : public QObject {
    Q_OBJECT
public:
    // Quiet after the server's text that counts as the end of its greeting or its answer.
    static constexpr int QuietMilliseconds = 2000;
    // An answer to a connect line that goes on this long without a refusal is an acceptance.
    static constexpr int LongestAnswerMilliseconds = 10000;
    // The most of a row that is looked at.
    static constexpr qsizetype LongestRow = 4096;

    // The server's sentences that refuse a log-in, one row for each server's form.
    static const QStringList& refusals();
    // The character that `line` logs in, when it is a connect line ("connect" or a prefix of it
    // of two letters or more, a name and a password); nothing otherwise.
    static std::optional<QString> connectCharacter(QStringView line);

    explicit CallLogIn(LineSender& sender, QObject* parent = nullptr);
    ~CallLogIn() override;

    // A call came up whose entry names `character`: its password is looked up in the settings
    // file of `settings` with the key found at `places`.
    void callBegan(const QString& character, const SettingsStore& settings,
                   const KeyPlaces& places);
    // The player took over: the automatic log-in sends nothing.
    void cancel();
    // The call ended: nothing is sent, and no answer is waited for.
    void callEnded();
    // Text the server sent, as the output box shows it: a piece of a row, and whether it ended
    // the row.
    void received(QStringView text, bool lineEnd);
    // Something came from the line, shown or not: the server is not quiet.
    void heard();
    // A connect line for `character` went to the server, from whichever sender.
    void connectSent(const QString& character);
    bool waiting() const { return !character_.isEmpty(); }

signals:
    // A connect line went out; `automatic` when this log-in sent it.
    void loggingIn(const QString& character, bool automatic);
    void accepted(const QString& character, bool automatic);
    void refused(const QString& character, bool automatic);
    // Why the character was not logged in, as plain text for the status strip.
    void notLoggedIn(const QString& why);

private:
    void keyFound(const SettingsStore& settings);
    void logInWhenReady();
    void quietSpellEnded();
    void answerTaken();
    void finish();
    void dropKeys();

    LineSender& sender_;
    std::unique_ptr<PasswordKeys> keys_;
    QString character_;
    std::optional<QString> password_;
    bool greeted_ = false;
    // Counts the calls, so that a key found late can tell that its call has ended.
    quint64 call_ = 0;
    // The row the server is in the middle of.
    QString row_;
    QTimer quiet_;
    // The log-in whose answer is awaited, and whether the server has begun it.
    QString answering_;
    bool answeringAutomatic_ = false;
    bool answerBegun_ = false;
    // Something was read after the connect line went out.
    bool answerHeard_ = false;
    bool sendingOwn_ = false;
    QTimer longestAnswer_;
};

}  // namespace tavolin
