// The session's calls: the log-in of a phonebook entry's character once the server has greeted
// the call, whether the server took a log-in and the session's set-up after it, the redialing
// of a call the server dropped, and why a dial failed.

#include "modem/certificate_check.h"
#include "modem/modem.h"
#include "serial/status_texts.h"
#include "session/session.h"

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

// A failure's words up to the first colon, which says what failed; what follows says how.
QString briefly(const QString& why) {
    const qsizetype colon = why.indexOf(u": "_s);
    return colon > 0 ? why.first(colon) : why;
}

}  // namespace

void Session::followCalls() {
    // The player's own connect lines leave the status to what the server's answers say.
    connect(&logIn_, &CallLogIn::loggingIn, this, [this](const QString& character, bool automatic) {
        if (automatic) {
            setStatus(u"Status: Logging in as "_s + character);
        }
    });
    connect(&logIn_, &CallLogIn::accepted, this, &Session::logInAccepted);
    connect(&logIn_, &CallLogIn::refused, this, &Session::logInRefused);
    connect(&logIn_, &CallLogIn::notLoggedIn, this, [this](const QString& why) {
        setStatus(u"Status: Not logged in"_s, u"Status: Not logged in: "_s + why);
    });
}

void Session::logInAccepted(const QString& character, bool automatic) {
    character_ = character;
    if (automatic) {
        setStatus(u"Status: Logged in as "_s + character);
    }
    const bool leftReady = leftReady_.remove(character);
    if (SessionReady() || !(leftReady || (automatic && entryInitializes_))) {
        return;
    }
    Initialize();
    // The character is back where the ready session left it.
    if (leftReady && !RoomName().isEmpty()) {
        emit roomChanged(RoomRef(), RoomName());
    }
}

void Session::logInRefused(const QString& character) {
    redialer_.logInRefused();
    setStatus(u"Status: Log-in refused"_s,
              u"Status: The server refused the log-in of %1 (no such player, or another "
              "password). A dropped call is not redialed until you dial again."_s.arg(character));
}

void Session::callLeft() {
    if (SessionReady() && !quitAsked_ && !character_.isEmpty()) {
        leftReady_.insert(character_);
    }
    character_.clear();
}

const Modem* Session::modem() const {
    return qobject_cast<const Modem*>(Comm1.get());
}

bool Session::canRedial() const {
    const Modem* builtIn = modem();
    return builtIn != nullptr && builtIn->readyToDial();
}

void Session::redial() {
    if (!canRedial()) {
        return;
    }
    redialer_.dialingNow();
    writeLine(u"ATDL"_s);
}

void Session::stopRedial() {
    if (!redialPending()) {
        return;
    }
    const bool dialing = redialer_.phase() == Redialer::Phase::Dialing;
    redialer_.stop();
    setStatus(u"Status: Redial stopped"_s);
    // A dial under way is given up as a key typed to the modem gives it up.
    const Modem* builtIn = modem();
    if (dialing && builtIn != nullptr && !builtIn->readyToDial() && !builtIn->hasCarrier()) {
        SendText(u"\r"_s);
    }
}

void Session::dialingChanged(bool underWay) {
    const bool redialing = redialer_.phase() == Redialer::Phase::Dialing;
    if (underWay) {
        setStatus(redialing ? u"Status: Redialing"_s : u"Status: Dialing"_s);
    } else if (status_ == u"Status: Dialing"_s || status_ == u"Status: Redialing"_s) {
        // Given up by a key; a connection or a failure says more right after.
        setStatus(call_.status(Comm1->isOpen()));
    }
}

void Session::certificatePrompted(const CertificatePrompt& prompt,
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
    setStatus(u"Status: Redial stopped"_s,
              u"Status: Redial stopped: the server's certificate was refused"_s);
    CertificatePrompt told = prompt;
    told.text +=
        u"\n\nTavolin stopped redialing this server. Dial it yourself when you want to "
        "try again (Game > Redial)."_s;
    askAboutCertificate_(told, std::move(answer));
}

void Session::callBeganForEntry() {
    quitAsked_ = false;
    const Modem* builtIn = modem();
    const std::optional<PhonebookEntry> entry =
        builtIn != nullptr ? builtIn->calledEntry() : std::nullopt;
    redialer_.callBegan(entry && entry->reconnect);
    entryInitializes_ = !entry || entry->initialize;
    logIn_.callBegan(entry ? entry->character : QString(), settings_.store(), keyPlaces_);
}

Redialer::Ending Session::callEndedForRedial() {
    logIn_.callEnded();
    callLeft();
    const Modem* builtIn = modem();
    const bool dropped = builtIn != nullptr && builtIn->callDropped() && !quitAsked_;
    quitAsked_ = false;
    return redialer_.callEnded(dropped);
}

void Session::showRedial(Redialer::Ending ending) {
    switch (ending) {
        case Redialer::Ending::Over:
            break;
        case Redialer::Ending::Waiting:
            setStatus(redialer_.statusText(), redialer_.wholeStatusText());
            break;
        case Redialer::Ending::StoppedAfterShortCalls:
            setStatus(u"Status: Redial stopped"_s,
                      u"Status: Redial stopped: the server ended %1 redialed calls in a row "
                      "within two minutes"_s.arg(Redialer::ShortCallsToStop));
            emit warning(
                u"The server ended the call within two minutes of its beginning, %1 "
                "times in a row after a redial, so Tavolin stopped dialing it again. "
                "Dial it yourself when you want to try again (Game > Redial)."_s.arg(
                    Redialer::ShortCallsToStop),
                u"Redial"_s);
            break;
    }
}

void Session::dialFailed(const QString& why, const QString& detail) {
    if (redialer_.phase() == Redialer::Phase::Dialing) {
        redialer_.dialFailed(why);
        setStatus(redialer_.statusText(), redialer_.wholeStatusText());
        return;
    }
    if (status_ == u"Status: Redial stopped"_s) {
        return;  // it says why already
    }
    setStatus(u"Status: "_s + briefly(why),
              u"Status: "_s + why + (detail.isEmpty() ? QString() : u'\n' + detail));
}

void Session::secondPassedForCalls() {
    const bool wasWaiting = redialer_.phase() == Redialer::Phase::Waiting;
    if (redialer_.secondPassed()) {
        if (canRedial()) {
            writeLine(u"ATDL"_s);
        } else {
            // The line was closed, or the player dialed meanwhile.
            redialer_.stop();
        }
    } else if (wasWaiting && !OutputPaused_) {
        setStatus(redialer_.statusText(), redialer_.wholeStatusText());
    }
}

void Session::playerSent(const QString& text) {
    // The player took over the log-in, and is there; a QUIT asks for the call's end like the
    // button.
    logIn_.cancel();
    redialer_.playerTyped();
    if (text == QLatin1String(commands::Farewell)) {
        quitAsked_ = true;
    }
}

}  // namespace tavolin
