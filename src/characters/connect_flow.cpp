/*
 * Keeps the working copy of the stored logins in step with the settings store and turns the
 * choices made in a window into sends and saves. load() fills the list, findKey() then learns the
 * key, and openPasswords() must come after both, for it opens the list with that key. A change
 * reported by the store leads to reload(), unless save() itself caused it. The index of the chosen
 * entry and the mark for typed text are shared by nearly all the steps. Work on the key ends in
 * callbacks, so callers go on from there and not from the return.
 */
#include "characters/connect_flow.h"

#include <QStringList>
#include <utility>

#include "serial/line_sender.h"
#include "serial/wipe.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"

namespace tavolin {

using namespace Qt::StringLiterals;

ConnectFlow::ConnectFlow(SettingsStore& settings, LineSender& sender, const KeyPlaces& keyPlaces,
                         QObject* parent)
    : QObject(parent), settings_(settings), sender_(sender), keys_(keyPlaces) {
    connect(&settings_, &SettingsStore::changed, this, [this](const QString& header) {
        // Its own save holds the list already.
        if (header == QLatin1String(CharacterList::Header) && !writing_) {
            reload();
        }
    });
}

void ConnectFlow::reload() {
    auto stored = CharacterList::load(settings_);
    // An unreadable file keeps the old list, and no signal is sent.
    if (!stored) {
        return;
    }
    const bool chosen = selected_ >= 0 && selected_ < list_.size();
    // The name must be taken from the old list, because the index may mean another entry in the
    // new one.
    const QString chosenName = chosen ? list_.at(selected_).name : QString();
    // Cleared before the move, which would otherwise let go of the old passwords unwiped.
    list_.wipePasswords();
    list_ = std::move(*stored);
    // With A and B held and B chosen, a new list of B and C gives index 0; a name that is gone
    // gives -1.
    selected_ = chosen ? static_cast<int>(list_.names().indexOf(chosenName)) : -1;
    // Before the key is known the passwords stay sealed here, and openPasswords() opens them
    // later.
    if (keyKnown_ && list_.open(keys_.protector()) > 0) {
        // The other window may have made the key that sealed them.
        keys_.find([this] {
            list_.open(keys_.protector());
            emit listReloaded();
        });
        return;
    }
    emit listReloaded();
}

ConnectFlow::~ConnectFlow() {
    list_.wipePasswords();
}

QString ConnectFlow::load() {
    entryChanged_ = false;
    if (auto stored = CharacterList::load(settings_)) {
        list_ = std::move(*stored);
        return {};
    }
    return u"Could not read file:\n"_s + QLatin1String(SettingsFile::FileName);
}

void ConnectFlow::findKey(std::function<void()> found) {
    keys_.find([this, found = std::move(found)] {
        keyKnown_ = true;
        found();
    });
}

QString ConnectFlow::openPasswords() {
    const int unopened = list_.open(keys_.protector());
    QStringList warnings;
    if (!keys_.notice().isEmpty()) {
        warnings << keys_.notice();
    }
    if (!keys_.problem().isEmpty()) {
        warnings << keys_.problem() +
                        u" It was left as it is: stored passwords cannot be opened, nor new ones "
                        u"saved, until it is restored."_s;
    }
    if (unopened > 0) {
        warnings << (unopened == 1 ? u"One stored password could not be opened."_s
                                   : u"%1 stored passwords could not be opened."_s.arg(unopened)) +
                        u" Their entries stay as they are in %1; type the password to connect."_s
                            .arg(QLatin1String(SettingsFile::FileName));
    }
    return warnings.join(u"\n\n"_s);
}

bool ConnectFlow::typed() {
    if (entryChanged_) {
        return false;
    }
    entryChanged_ = true;
    return true;
}

QString ConnectFlow::loginProblem(const QString& name, const QString& password) {
    if (name.isEmpty() || password.isEmpty()) {
        return u"Illegal Name and/or Password"_s;
    }
    return {};
}

QString ConnectFlow::addQuestion(const QString& name, const QString& password, QChar mask) {
    // Counted where it lies, a pair of surrogates as one: a copy of it would stay behind.
    qsizetype characters = password.size();
    // "a", an emoji outside the basic plane and "b" are 4 code units with one pair, so 3 mask
    // characters are shown.
    for (qsizetype i = 1; i < password.size(); ++i) {
        characters -= password[i].isLowSurrogate() && password[i - 1].isHighSurrogate() ? 1 : 0;
    }
    return name + u'/' + QString(characters, mask) + u"\nAdd this name/pw?"_s;
}

void ConnectFlow::append(const QString& name, const QString& password) {
    list_.append(name, password);
}

void ConnectFlow::add(const QString& name, const QString& password) {
    append(name, password);
    entryChanged_ = false;
    selected_ = static_cast<int>(list_.size() - 1);
}

bool ConnectFlow::removeSelected() {
    if (list_.size() == 0 || selected_ < 0 || selected_ >= list_.size()) {
        return false;
    }
    list_.removeAt(selected_);
    // Of three entries, removing one leaves two and chooses index 1; removing the only one gives
    // -1, which means none.
    selected_ = static_cast<int>(list_.size() - 1);
    return true;
}

QString ConnectFlow::sendConnect(const QString& name, const QString& password) {
    // A modem without a call would echo the password into the output box and the log.
    if (!sender_.ReachesServer()) {
        return u"No call to the server is up: the connect line was not sent.\n"
               u"Open the port and dial the server (or return to it with ATO), then connect "
               u"again."_s;
    }
    QString line = u"connect "_s + name + u' ' + password;
    sender_.SendLine(line);
    // The line holds the password in plain text, so this copy is cleared once it is handed over.
    wipe(line);
    return {};
}

void ConnectFlow::save(std::function<void(const QString& problem)> done) {
    auto write = [this, done = std::move(done)](const QString& keyProblem) {
        QString problem;
        if (!keyProblem.isEmpty()) {
            problem = u"The passwords could not be protected: "_s + keyProblem +
                      u"\nNothing was saved."_s;
        } else {
            writing_ = true;
            problem = list_.save(settings_, keys_.protector());
            writing_ = false;
        }
        // Cleared before `done` runs, so that the callback finds no save under way and may close
        // the window or save again.
        saving_ = false;
        done(problem);
    };
    // Set before either path below, since `write` may run at once and clears it; set later, it
    // would stay true.
    saving_ = true;
    if (!list_.needsKey()) {
        write({});
        return;
    }
    keys_.ensureKey(std::move(write));
}

}  // namespace tavolin
