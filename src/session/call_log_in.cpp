/*
 * Sends a stored character's connect line once two things have come in: the password, which
 * keyFound looks up after a key search, and the server's greeting, noticed by received or
 * secondPassed. Either may come first; each way ends in logInWhenReady, which acts only when it
 * has both. Every outcome passes through finish, which clears the state for the next call.
 */
#include "session/call_log_in.h"

#include "characters/character_list.h"
#include "characters/password_keys.h"
#include "settings/settings_file.h"

namespace tavolin {

using namespace Qt::StringLiterals;

CallLogIn::CallLogIn(LineSender& sender, QObject* parent) : QObject(parent), sender_(sender) {}

// Defined here because deleting keys_ needs PasswordKeys as a complete type, and the header only
// declares it.
CallLogIn::~CallLogIn() = default;

void CallLogIn::callBegan(const QString& character, const QString& settingsDirectory,
                          const KeyPlaces& places) {
    cancel();
    if (character.isEmpty()) {
        return;
    }
    character_ = character;
    keys_ = std::make_unique<PasswordKeys>(places);
    // The callback keeps the number of its own call. A search begun as call 4 finds call_ at 5
    // after a cancel, and its key is ignored.
    keys_->find([this, call = call_, settingsDirectory] {
        if (call == call_) {
            keyFound(settingsDirectory);
        }
    });
}

void CallLogIn::keyFound(const QString& settingsDirectory) {
    std::optional<CharacterList> list = CharacterList::load(settingsDirectory);
    if (!list) {
        emit notLoggedIn(u"%1 cannot be read"_s.arg(QLatin1String(SettingsFile::FileName)));
        finish();
        return;
    }
    list->open(keys_->protector());
    for (qsizetype i = 0; i < list->size(); ++i) {
        const Character& stored = list->at(i);
        if (stored.name != character_) {
            continue;
        }
        if (stored.sealed) {
            emit notLoggedIn(u"the password of %1 cannot be opened"_s.arg(character_));
            finish();
        } else if (stored.password.isEmpty()) {
            emit notLoggedIn(u"%1 has no stored password"_s.arg(character_));
            finish();
        } else {
            password_ = stored.password;
            logInWhenReady();
        }
        return;
    }
    emit notLoggedIn(u"no stored character %1"_s.arg(character_));
    finish();
}

void CallLogIn::received(QStringView text) {
    heard();
    if (waiting() && text.contains(u"connect", Qt::CaseInsensitive)) {
        greeted_ = true;
        logInWhenReady();
    }
}

void CallLogIn::secondPassed() {
    if (!waiting() || greeted_) {
        return;
    }
    if (++quietSeconds_ >= QuietSeconds) {
        greeted_ = true;
        logInWhenReady();
    }
}

void CallLogIn::logInWhenReady() {
    if (!greeted_ || !password_) {
        return;
    }
    // finish clears character_, so the name is copied for the signal, which goes out when
    // waiting() is already false.
    const QString character = character_;
    // Without a call the modem would echo the line, password and all.
    if (sender_.ReachesServer()) {
        sender_.SendLine(u"connect "_s + character + u' ' + *password_);
        finish();
        emit loggedIn(character);
    } else {
        finish();
        emit notLoggedIn(u"the line does not reach the server"_s);
    }
}

void CallLogIn::cancel() {
    finish();
}

void CallLogIn::finish() {
    ++call_;
    character_.clear();
    password_.reset();
    greeted_ = false;
    quietSeconds_ = 0;
    dropKeys();
}

void CallLogIn::dropKeys() {
    // It may be in the middle of telling that it found the key.
    if (keys_) {
        // release empties keys_ at once, while deleteLater keeps the object alive until its
        // callback has returned.
        keys_.release()->deleteLater();
    }
}

}  // namespace tavolin
