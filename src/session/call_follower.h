#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

#include "characters/key_stores.h"
#include "session/call_log_in.h"
#include "session/redialer.h"

namespace tavolin {

struct CertificatePrompt;
class LineSender;
class Modem;
class SettingsStore;

// What the calls ask of the session they follow.
class CallHost {
public:
    virtual ~CallHost() = default;
    virtual bool isReady() const = 0;
    // The status strip's text now, and what it says of the line alone (on line, no carrier).
    virtual const QString& statusNow() const = 0;
    virtual QString lineStatus() const = 0;
    virtual bool outputPaused() const = 0;
    // `whole` is the whole of what the status says when `text` is its short form.
    virtual void showStatus(const QString& text, const QString& whole) = 0;
    // The server took a log-in that makes the session ready: the set-up lines go out.
    // `backWhereLeft` when the character comes back to a ready session that ended without QUIT.
    virtual void makeReady(bool backWhereLeft) = 0;
};

// The session's calls: the log-in of a phonebook entry's character once the server has greeted
// the call, whether the server took a log-in and the session's set-up after it, the redialing
// of a call the server dropped (and the certificate questions of a redial), and why a dial
// failed.
class CallFollower : public QObject {
    Q_OBJECT
public:
    // Who answers the modem's questions about a server's certificate.
    using CertificateAsker =
        std::function<void(const CertificatePrompt& prompt, std::function<void(bool)> answer)>;

    CallFollower(LineSender& sender, CallHost& host, QObject* parent = nullptr);

    // The built-in modem the line is, or null for a serial line.
    void setModem(const Modem* modem);
    void setCertificateAsker(CertificateAsker asker) { askAboutCertificate_ = std::move(asker); }
    // Where the password key is looked for, by the connect dialog and the log-in after a call.
    KeyPlaces& keyPlaces() { return keyPlaces_; }

    // Whether the built-in modem waits for commands with no call up or being placed.
    bool canRedial() const;
    // Dials the last number again ("ATDL"), at once also when a redial waits.
    void redial();
    // Whether a dropped call is about to be, or being, dialed again.
    bool redialPending() const { return redialer_.phase() != Redialer::Phase::Off; }
    // Gives the redialing of a dropped call up.
    void stopRedial();

    // A call came up: the log-in of its phonebook entry, looked up in `settings`, and its
    // redialing start.
    void callBegan(const SettingsStore& settings);
    // The call ended: whether it is redialed. What that means is shown by showEnding(), once
    // the session has ended.
    Redialer::Ending callEnded();
    void showEnding(Redialer::Ending ending);
    // The line was lost: no call goes on.
    void lineLost();
    // A line reached the server, not hidden by it: a connect line is a log-in to follow.
    void lineSent(const QString& text);
    // The player sent `text` from the input line.
    void playerSent(const QString& text);
    // The player asked the server to end the call (QUIT): its end is no drop.
    void quitAsked() { quitAsked_ = true; }
    // Text the server sent, as the output box shows it, and that anything came at all.
    void received(QStringView text, bool lineEnd) { logIn_.received(text, lineEnd); }
    void heard() { logIn_.heard(); }
    // The one-second tick of the log-in's quiet spell and the redial's wait.
    void secondPassed();

    // The built-in modem began or ended a dial.
    void dialingChanged(bool underWay);
    void dialFailed(const QString& why, const QString& detail);
    // The modem's question or word about a certificate, for whoever answers it.
    void certificatePrompted(const CertificatePrompt& prompt, std::function<void(bool)> answer);

signals:
    // Something went wrong that the player is to be told; `title` may be empty.
    void warning(const QString& text, const QString& title);

private:
    void logInAccepted(const QString& character, bool automatic);
    void logInRefused(const QString& character);
    // A ready session that the player did not end leaves the character with the room marker, to
    // be made ready again at its next log-in.
    void callLeft();
    void dialAgain();

    LineSender& sender_;
    CallHost& host_;
    const Modem* modem_ = nullptr;
    CallLogIn logIn_;
    Redialer redialer_;
    CertificateAsker askAboutCertificate_;
    KeyPlaces keyPlaces_ = KeyPlaces::standard();
    bool quitAsked_ = false;
    // Whether the call's phonebook entry has the session made ready after its log-in.
    bool entryInitializes_ = true;
    // The character the server took the log-in of in the call that is up.
    QString character_;
    // Characters whose ready session ended without QUIT.
    QSet<QString> leftReady_;
};

}  // namespace tavolin
