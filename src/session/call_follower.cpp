#include "session/call_follower.h"

#include "modem/certificate_check.h"
#include "modem/modem.h"
#include "serial/line_sender.h"
#include "session/session_commands.h"

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

// A failure's words up to the first colon, which says what failed; what follows says how.
QString briefly(const QString& why) {
    const qsizetype colon = why.indexOf(u": "_s);
    return colon > 0 ? why.first(colon) : why;
}

// The modem's own commands: never shown, never owing an answer.
constexpr SendOptions ModemCommand{.echo = SendOptions::Echo::Never};

}  // namespace

CallFollower::CallFollower(LineSender& sender, CallHost& host, QObject* parent)
    : QObject(parent), sender_(sender), host_(host), logIn_(sender, this) {
    // The player's own connect lines leave the status to what the server's answers say.
    connect(&logIn_, &CallLogIn::loggingIn, this, [this](const QString& character, bool automatic) {
        if (automatic) {
            host_.showStatus(u"Status: Logging in as "_s + character, QString());
        }
    });
    connect(&logIn_, &CallLogIn::accepted, this, &CallFollower::logInAccepted);
    connect(&logIn_, &CallLogIn::refused, this, &CallFollower::logInRefused);
    connect(&logIn_, &CallLogIn::notLoggedIn, this, [this](const QString& why) {
        host_.showStatus(u"Status: Not logged in"_s, u"Status: Not logged in: "_s + why);
    });
}

void CallFollower::setModem(const Modem* modem) {
    modem_ = modem;
}

void CallFollower::logInAccepted(const QString& character, bool automatic) {
    character_ = character;
    if (automatic) {
        host_.showStatus(u"Status: Logged in as "_s + character, QString());
    }
    const bool leftReady = leftReady_.remove(character);
    if (host_.isReady() || !(leftReady || (automatic && entryInitializes_))) {
        return;
    }
    host_.makeReady(leftReady);
}

void CallFollower::logInRefused(const QString& character) {
    redialer_.logInRefused();
    host_.showStatus(
        u"Status: Log-in refused"_s,
        u"Status: The server refused the log-in of %1 (no such player, or another "
        "password). A dropped call is not redialed until you dial again."_s.arg(character));
}

void CallFollower::callLeft() {
    if (host_.isReady() && !quitAsked_ && !character_.isEmpty()) {
        leftReady_.insert(character_);
    }
    character_.clear();
}

bool CallFollower::canRedial() const {
    return modem_ != nullptr && modem_->readyToDial();
}

void CallFollower::redial() {
    if (!canRedial()) {
        return;
    }
    redialer_.dialingNow();
    dialAgain();
}

void CallFollower::dialAgain() {
    sender_.send(u"ATDL"_s, ModemCommand);
}

void CallFollower::stopRedial() {
    if (!redialPending()) {
        return;
    }
    const bool dialing = redialer_.phase() == Redialer::Phase::Dialing;
    redialer_.stop();
    host_.showStatus(u"Status: Redial stopped"_s, QString());
    // A dial under way is given up as a key typed to the modem gives it up: a line end.
    if (dialing && modem_ != nullptr && !modem_->readyToDial() && !modem_->hasCarrier()) {
        sender_.send(QString(), ModemCommand);
    }
}

void CallFollower::dialingChanged(bool underWay) {
    const bool redialing = redialer_.phase() == Redialer::Phase::Dialing;
    const QString& status = host_.statusNow();
    if (underWay) {
        host_.showStatus(redialing ? u"Status: Redialing"_s : u"Status: Dialing"_s, QString());
    } else if (status == u"Status: Dialing"_s || status == u"Status: Redialing"_s) {
        // Given up by a key; a connection or a failure says more right after.
        host_.showStatus(host_.lineStatus(), QString());
    }
}

void CallFollower::certificatePrompted(const CertificatePrompt& prompt,
                                       std::function<void(bool)> answer) {
    if (!askAboutCertificate_) {
        answer(false);
        return;
    }
    if (prompt.question || redialer_.phase() != Redialer::Phase::Dialing) {
        askAboutCertificate_(prompt, std::move(answer));
        return;
    }
    // A redial's certificate was refused: the server is not dialed again, each time with a box
    // more, while nobody is there to answer.
    redialer_.stop();
    host_.showStatus(u"Status: Redial stopped"_s,
                     u"Status: Redial stopped: the server's certificate was refused"_s);
    CertificatePrompt told = prompt;
    told.text +=
        u"\n\nTavolin stopped redialing this server. Dial it yourself when you want to "
        "try again (Game > Redial)."_s;
    askAboutCertificate_(told, std::move(answer));
}

void CallFollower::callBegan(const SettingsStore& settings) {
    quitAsked_ = false;
    const std::optional<PhonebookEntry> entry =
        modem_ != nullptr ? modem_->calledEntry() : std::nullopt;
    redialer_.callBegan(entry && entry->reconnect);
    entryInitializes_ = !entry || entry->initialize;
    logIn_.callBegan(entry ? entry->character : QString(), settings, keyPlaces_);
}

Redialer::Ending CallFollower::callEnded() {
    logIn_.callEnded();
    callLeft();
    const bool dropped = modem_ != nullptr && modem_->callDropped() && !quitAsked_;
    quitAsked_ = false;
    return redialer_.callEnded(dropped);
}

void CallFollower::lineLost() {
    callLeft();
    logIn_.callEnded();
}

void CallFollower::showEnding(Redialer::Ending ending) {
    switch (ending) {
        case Redialer::Ending::Over:
            break;
        case Redialer::Ending::Waiting:
            host_.showStatus(redialer_.statusText(), redialer_.wholeStatusText());
            break;
        case Redialer::Ending::StoppedAfterShortCalls:
            host_.showStatus(u"Status: Redial stopped"_s,
                             u"Status: Redial stopped: the server ended %1 redialed calls in a "
                             "row within two minutes"_s.arg(Redialer::ShortCallsToStop));
            emit warning(
                u"The server ended the call within two minutes of its beginning, %1 "
                "times in a row after a redial, so Tavolin stopped dialing it again. "
                "Dial it yourself when you want to try again (Game > Redial)."_s.arg(
                    Redialer::ShortCallsToStop),
                u"Redial"_s);
            break;
    }
}

void CallFollower::dialFailed(const QString& why, const QString& detail) {
    if (redialer_.phase() == Redialer::Phase::Dialing) {
        redialer_.dialFailed(why);
        host_.showStatus(redialer_.statusText(), redialer_.wholeStatusText());
        return;
    }
    if (host_.statusNow() == u"Status: Redial stopped"_s) {
        return;  // it says why already
    }
    host_.showStatus(u"Status: "_s + briefly(why),
                     u"Status: "_s + why + (detail.isEmpty() ? QString() : u'\n' + detail));
}

void CallFollower::secondPassed() {
    const bool wasWaiting = redialer_.phase() == Redialer::Phase::Waiting;
    if (redialer_.secondPassed()) {
        if (canRedial()) {
            dialAgain();
        } else {
            // The line was closed, or the player dialed meanwhile.
            redialer_.stop();
        }
    } else if (wasWaiting && !host_.outputPaused()) {
        host_.showStatus(redialer_.statusText(), redialer_.wholeStatusText());
    }
}

void CallFollower::lineSent(const QString& text) {
    // The server takes a log-in only before it has taken one.
    if (!character_.isEmpty()) {
        return;
    }
    if (const std::optional<QString> character = CallLogIn::connectCharacter(text)) {
        logIn_.connectSent(*character);
    }
}

void CallFollower::playerSent(const QString& text) {
    // The player took over the log-in, and is there; a QUIT asks for the call's end like the
    // button.
    logIn_.cancel();
    redialer_.playerTyped();
    if (text == QLatin1String(commands::Farewell)) {
        quitAsked_ = true;
    }
}

}  // namespace tavolin
