#include "session/call_log_in.h"

#include <QStringList>
#include <algorithm>
#include <utility>

#include "characters/character_list.h"
#include "characters/password_keys.h"
#include "serial/wipe.h"
#include "session/password_commands.h"
#include "settings/settings_file.h"

namespace tavolin {

using namespace Qt::StringLiterals;

const QStringList& CallLogIn::refusals() {
    static const QStringList sentences = {
        // Fuzzball 6 and 7.
        u"Either that player does not exist, or has a different password."_s,
    };
    return sentences;
}

std::optional<QString> CallLogIn::connectCharacter(QStringView line) {
    return loggedInName(line);
}

CallLogIn::CallLogIn(LineSender& sender, QObject* parent) : QObject(parent), sender_(sender) {
    quiet_.setSingleShot(true);
    quiet_.setInterval(QuietMilliseconds);
    // A coarse timer may end the quiet spell early.
    quiet_.setTimerType(Qt::PreciseTimer);
    connect(&quiet_, &QTimer::timeout, this, &CallLogIn::quietSpellEnded);
    longestAnswer_.setSingleShot(true);
    longestAnswer_.setInterval(LongestAnswerMilliseconds);
    connect(&longestAnswer_, &QTimer::timeout, this, &CallLogIn::answerTaken);
}

// Defined here because deleting keys_ needs PasswordKeys as a complete type, and the header only
// declares it.
CallLogIn::~CallLogIn() = default;

void CallLogIn::callBegan(const QString& character, const SettingsStore& settings,
                          const KeyPlaces& places) {
    callEnded();
    if (character.isEmpty()) {
        return;
    }
    character_ = character;
    // The greeting's quiet spell counts from the call's beginning until the server speaks.
    quiet_.start();
    keys_ = std::make_unique<PasswordKeys>(places);
    keys_->find([this, call = call_, &settings] {
        if (call == call_) {
            keyFound(settings);
        }
    });
}

void CallLogIn::keyFound(const SettingsStore& settings) {
    std::optional<CharacterList> list = CharacterList::load(settings);
    if (!list) {
        emit notLoggedIn(u"%1 cannot be read"_s.arg(QLatin1String(SettingsFile::FileName)));
        finish();
        return;
    }
    list->open(keys_->protector());
    const Character* stored = nullptr;
    for (qsizetype i = 0; i < list->size() && stored == nullptr; ++i) {
        if (list->at(i).name == character_) {
            stored = &list->at(i);
        }
    }
    if (stored == nullptr) {
        emit notLoggedIn(u"no stored character %1"_s.arg(character_));
        finish();
    } else if (stored->sealed) {
        emit notLoggedIn(u"the password of %1 cannot be opened"_s.arg(character_));
        finish();
    } else if (stored->password.isEmpty()) {
        emit notLoggedIn(u"%1 has no stored password"_s.arg(character_));
        finish();
    } else {
        password_ = stored->password;
    }
    // Only the character's own password is kept, and only until it is sent.
    list->wipePasswords();
    logInWhenReady();
}

void CallLogIn::heard() {
    if (!answering_.isEmpty()) {
        answerHeard_ = true;
    }
    if (waiting() || !answering_.isEmpty()) {
        quiet_.start();
    }
}

void CallLogIn::received(QStringView text, bool lineEnd) {
    if (!waiting() && answering_.isEmpty()) {
        row_.clear();
        return;
    }
    // A row longer than any greeting or refusal is held only by its beginning.
    row_ += text.first(std::min(text.size(), std::max<qsizetype>(0, LongestRow - row_.size())));
    if (waiting() && !greeted_ && row_.contains(u"connect", Qt::CaseInsensitive)) {
        greeted_ = true;
        logInWhenReady();
    }
    if (!lineEnd) {
        return;
    }
    const QString row = std::exchange(row_, {}).trimmed();
    // Rows read together with the one the connect line answered came before it.
    if (answering_.isEmpty() || !answerHeard_ || row.isEmpty()) {
        return;
    }
    if (refusals().contains(row)) {
        const QString character = std::exchange(answering_, {});
        quiet_.stop();
        longestAnswer_.stop();
        emit refused(character, answeringAutomatic_);
        return;
    }
    if (!answerBegun_) {
        answerBegun_ = true;
        longestAnswer_.start();
    }
}

void CallLogIn::quietSpellEnded() {
    if (!answering_.isEmpty()) {
        // A server that says nothing at all to the connect line has not answered it yet.
        if (answerBegun_) {
            answerTaken();
        }
        return;
    }
    if (waiting() && !greeted_) {
        greeted_ = true;
        logInWhenReady();
    }
}

void CallLogIn::answerTaken() {
    quiet_.stop();
    longestAnswer_.stop();
    const QString character = std::exchange(answering_, {});
    if (!character.isEmpty()) {
        emit accepted(character, answeringAutomatic_);
    }
}

void CallLogIn::logInWhenReady() {
    if (!greeted_ || !password_) {
        return;
    }
    QString line = u"connect "_s + character_ + u' ' + *password_;
    finish();
    // Without a call the modem would echo the line, password and all.
    if (sender_.ReachesServer()) {
        sendingOwn_ = true;
        sender_.SendLine(line);
        sendingOwn_ = false;
    } else {
        emit notLoggedIn(u"the line does not reach the server"_s);
    }
    wipe(line);
}

void CallLogIn::connectSent(const QString& character) {
    answering_ = character;
    answeringAutomatic_ = sendingOwn_;
    answerBegun_ = false;
    answerHeard_ = false;
    row_.clear();
    // An answer that has begun counts as taken after the quiet that follows it; one that has not
    // begun is waited for as long as an answer may go on.
    quiet_.start();
    longestAnswer_.start();
    emit loggingIn(character, answeringAutomatic_);
}

void CallLogIn::cancel() {
    finish();
}

void CallLogIn::callEnded() {
    finish();
    answering_.clear();
    row_.clear();
    quiet_.stop();
    longestAnswer_.stop();
}

void CallLogIn::finish() {
    ++call_;
    character_.clear();
    if (password_) {
        wipe(*password_);
        password_.reset();
    }
    greeted_ = false;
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
