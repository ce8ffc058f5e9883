#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

#include "characters/key_stores.h"
#include "serial/line_sender.h"

namespace tavolin {

class PasswordKeys;

// Logs the stored character that a phonebook entry names in, once the server has greeted the
// call: after a quiet spell, or at once when its text asks to "connect". The connect line goes
// out as the connect dialog sends it, only while the line reaches the server, so the modem never
// echoes it; it is never recorded, and shown and logged only by the echo of sent commands,
// with its password masked. The server's text only says when: what
// is sent comes from the settings file alone.
class CallLogIn : public QObject {
    Q_OBJECT
public:
    // One-second ticks without text from the server that count as its greeting's end.
    static constexpr int QuietSeconds = 2;

    explicit CallLogIn(LineSender& sender, QObject* parent = nullptr);
    ~CallLogIn() override;

    // A call came up whose entry names `character`: its password is looked up in the settings
    // file of `settingsDirectory` with the key found at `places`.
    void callBegan(const QString& character, const QString& settingsDirectory,
                   const KeyPlaces& places);
    // The call ended, or the player took over: nothing is sent.
    void cancel();
    // Text the server sent, as the output box shows it.
    void received(QStringView text);
    // Something came from the line, shown or not: the server is not quiet.
    void heard() { quietSeconds_ = 0; }
    void secondPassed();
    bool waiting() const { return !character_.isEmpty(); }

signals:
    // The connect line went out.
    void loggedIn(const QString& character);
    // Why the character was not logged in, as plain text for the status strip.
    void notLoggedIn(const QString& why);

private:
    void keyFound(const QString& settingsDirectory);
    void logInWhenReady();
    void finish();
    void dropKeys();

    LineSender& sender_;
    std::unique_ptr<PasswordKeys> keys_;
    QString character_;
    std::optional<QString> password_;
    bool greeted_ = false;
    int quietSeconds_ = 0;
    // Counts the calls, so that a key found late can tell that its call has ended.
    quint64 call_ = 0;
};

}  // namespace tavolin
