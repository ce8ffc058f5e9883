// The session's calls over the built-in modem: the log-in of a phonebook entry's character once
// the server has greeted the call, the redialing of a call the server dropped, and why a dial
// failed.
#include <QDir>

#include "modem/modem.h"
#include "session/session.h"

namespace tavolin {

using namespace Qt::StringLiterals;

void Session::followCalls() {
    connect(&logIn_, &CallLogIn::loggedIn, this, [this](const QString& character) {
        setStatus(u"Status: Logged in as "_s + character);
    });
    connect(&logIn_, &CallLogIn::notLoggedIn, this,
            [this](const QString& why) { setStatus(u"Status: Not logged in: "_s + why); });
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

void Session::callBeganForEntry() {
    quitAsked_ = false;
    const Modem* builtIn = modem();
    const std::optional<PhonebookEntry> entry =
        builtIn != nullptr ? builtIn->calledEntry() : std::nullopt;
    redialer_.callBegan(entry && entry->reconnect);
    logIn_.callBegan(entry ? entry->character : QString(), QDir::currentPath(), keyPlaces_);
}

Redialer::Ending Session::callEndedForRedial() {
    logIn_.cancel();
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
            setStatus(redialer_.statusText());
            break;
        case Redialer::Ending::StoppedAfterQuickDrops:
            setStatus(u"Status: Redial stopped: the server ended %1 calls at once"_s.arg(
                Redialer::QuickDropsToStop));
            emit warning(
                u"The server ended the call right after it came up, %1 times in a row, "
                "so Tavolin stopped dialing it again. Dial it yourself when you want "
                "to try again (Game > Redial)."_s.arg(Redialer::QuickDropsToStop),
                u"Redial"_s);
            break;
    }
}

void Session::dialFailed(const QString& why, const QString& detail) {
    if (redialer_.phase() == Redialer::Phase::Dialing) {
        redialer_.dialFailed(why);
        setStatus(redialer_.statusText());
        return;
    }
    setStatus(u"Status: "_s + why, detail);
}

void Session::secondPassedForCalls() {
    logIn_.secondPassed();
    const bool wasWaiting = redialer_.phase() == Redialer::Phase::Waiting;
    if (redialer_.secondPassed()) {
        if (canRedial()) {
            setStatus(u"Status: Redialing"_s);
            writeLine(u"ATDL"_s);
        } else {
            // The line was closed, or the player dialed meanwhile.
            redialer_.stop();
        }
    } else if (wasWaiting && !OutputPaused_) {
        setStatus(redialer_.statusText());
    }
}

void Session::playerSent(const QString& text) {
    // The player took over the log-in; a QUIT typed asks for the call's end like the button.
    logIn_.cancel();
    if (text.trimmed().compare(u"QUIT"_s, Qt::CaseInsensitive) == 0) {
        quitAsked_ = true;
    }
}

}  // namespace tavolin
