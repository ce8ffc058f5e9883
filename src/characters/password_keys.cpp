/*
 * Looks for the password key in two stores and decides which of them is its home. find() asks the
 * secret store and then the key file, and settle() turns the two answers into home_, problem_, the
 * silence texts and the protector's keys. ensureKey() relies on that state, so it has to come
 * after find() has finished; it makes a key in the home store and falls back to the file when the
 * secret store fails. Requests to the stores go through answerInTime(), which bounds the wait.
 */
#include "characters/password_keys.h"

#include <QPointer>
#include <QTimer>
#include <utility>

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

// 4000 / 1000 gives "within 4 seconds". storeFailed() compares an answer with this exact text to
// recognise a timeout.
QString tooSlow() {
    return u"it did not answer within %1 seconds"_s.arg(PasswordKeys::AnswerMilliseconds / 1000);
}

// Passes the store's answer to `done`, or `silence` once the store has taken too long; a late
// answer is dropped.
template <typename Answer, typename Ask>
void answerInTime(QObject* context, Ask ask, Answer silence,
                  std::function<void(const Answer&)> done) {
    // Shared by the timer and the store's callback: whichever comes first empties it, so the other
    // finds nothing to call. It is emptied before the call, so `done` cannot run twice even if it
    // leads back here.
    auto pending = std::make_shared<std::function<void(const Answer&)>>(std::move(done));
    QPointer<QTimer> timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [pending, silence, timer] {
        timer->deleteLater();
        if (auto finish = std::exchange(*pending, nullptr)) {
            finish(silence);
        }
    });
    ask([pending, timer](const Answer& answer) {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
        if (auto finish = std::exchange(*pending, nullptr)) {
            finish(answer);
        }
    });
    // A store that answers inside ask() has already emptied `pending`, and then no timer is
    // started.
    if (*pending && timer) {
        timer->start(PasswordKeys::AnswerMilliseconds);
    }
}

}  // namespace

PasswordKeys::PasswordKeys(const KeyPlaces& places, QObject* parent)
    : QObject(parent), keyFile_(std::make_unique<KeyFileStore>(places.keyFile)) {
    if (!places.secretService.isEmpty()) {
        secretStore_ = std::make_unique<SecretServiceStore>(places.secretService);
    }
}

PasswordKeys::~PasswordKeys() = default;

void PasswordKeys::find(std::function<void()> done) {
    // The file is asked even when the secret store has found a key, since settle() also uses the
    // file's key to open older passwords.
    auto askFile = [this, done](const KeyAnswer& secret) {
        answerInTime<KeyAnswer>(
            this, [this](auto reply) { keyFile_->fetch(reply); },
            {KeyAnswer::Kind::NoAnswer, {}, tooSlow(), {}},
            [this, secret, done](const KeyAnswer& file) {
                settle(secret, file);
                done();
            });
    };
    if (!secretStore_) {
        // The empty problem tells storeFailed() that no store was asked, so note() blames none.
        askFile({KeyAnswer::Kind::NoAnswer, {}, {}, {}});
        return;
    }
    answerInTime<KeyAnswer>(
        this, [this](auto reply) { secretStore_->fetch(reply); },
        {KeyAnswer::Kind::NoAnswer, {}, tooSlow(), {}}, askFile);
}

void PasswordKeys::settle(const KeyAnswer& secret, const KeyAnswer& file) {
    using Kind = KeyAnswer::Kind;
    notice_ = file.notice;
    problem_.clear();
    const QList<QByteArray> fileKey =
        file.kind == Kind::Found ? QList<QByteArray>{file.key} : QList<QByteArray>{};
    switch (secret.kind) {
        case Kind::Found:
            // A key file left from a time without the secret store still opens what it protected.
            home_ = secretStore_.get();
            protector_.setKeys(secret.key, fileKey);
            return;
        case Kind::Unusable:
            home_ = secretStore_.get();
            problem_ = secret.problem;
            // With no key to protect with, ensureKey() reports the problem instead of making a
            // second key; passwords sealed with the file's key still open.
            protector_.setKeys({}, fileKey);
            return;
        case Kind::Missing:
            silence_.clear();
            silenceWords_.clear();
            break;
        case Kind::NoAnswer:
            storeFailed(secret.problem);
            break;
    }
    home_ = keyFile_.get();
    // A key found in the file stays in use there even if the secret store answered Missing, so no
    // second key is made.
    if (file.kind == Kind::Found) {
        protector_.setKeys(file.key);
    } else if (file.kind == Kind::Missing) {
        // The secret store is the first choice for a new key when it answers.
        if (secret.kind == Kind::Missing) {
            home_ = secretStore_.get();
        }
    } else {
        // Unusable or silent, the file may still hold a key; the problem keeps ensureKey() from
        // making another.
        problem_ = file.problem;
    }
}

void PasswordKeys::ensureKey(std::function<void(const QString&)> done) {
    if (protector_.canProtect()) {
        done({});
        return;
    }
    if (!problem_.isEmpty() || !home_) {
        done(problem_.isEmpty() ? u"The password key has not been looked for."_s : problem_);
        return;
    }
    const QByteArray key = PasswordProtector::newKey();
    if (key.isEmpty()) {
        done(u"The system gave no random numbers to make a password key."_s);
        return;
    }
    if (home_ != secretStore_.get()) {
        keepInFile(key, done);
        return;
    }
    answerInTime<QString>(
        this, [this, key](auto reply) { secretStore_->keep(key, reply); }, tooSlow(),
        [this, key, done](const QString& problem) {
            if (problem.isEmpty()) {
                // The key is taken only once the store has confirmed it, so no password is sealed
                // with a key that was not kept.
                protector_.setKeys(key);
                done({});
                return;
            }
            storeFailed(problem);
            // home_ moves first, so note() names the file. The file gets the same key, so a secret
            // store that finishes keeping it after the timeout holds no different one.
            home_ = keyFile_.get();
            keepInFile(key, done);
        });
}

void PasswordKeys::keepInFile(const QByteArray& key, std::function<void(const QString&)> done) {
    answerInTime<QString>(
        this, [this, key](auto reply) { keyFile_->keep(key, reply); }, tooSlow(),
        [this, key, done](const QString& problem) {
            if (problem.isEmpty()) {
                protector_.setKeys(key);
            }
            done(problem);
        });
}

void PasswordKeys::storeFailed(const QString& answer) {
    silenceWords_.clear();
    if (answer.isEmpty()) {
        // Not asked at all.
        silence_.clear();
    } else if (answer == tooSlow()) {
        silence_ = u"did not answer within %1 seconds"_s.arg(AnswerMilliseconds / 1000);
    } else {
        silence_ = secretStoreMissing(answer) ? u"is not available"_s : u"could not be used"_s;
        silenceWords_ = answer;
    }
}

QString PasswordKeys::note() const {
    if (!home_) {
        return u"Looking for the password key..."_s;
    }
    const QString place = home_->place();
    QString note;
    if (!problem_.isEmpty()) {
        note = u"The password key in %1 cannot be used."_s.arg(place);
    } else if (protector_.canProtect()) {
        note = u"Passwords are protected with the key in %1."_s.arg(place);
    } else {
        note = u"The first password saved makes the key that protects it, in %1."_s.arg(place);
    }
    // A secret store that answered Missing has cleared silence_, so a key found in the file is
    // then named without this sentence.
    if (home_ == keyFile_.get() && !silence_.isEmpty()) {
        note += u" The desktop's secret store %1, so the key file is used."_s.arg(silence_);
    }
    return note;
}

QString PasswordKeys::noteDetail() const {
    if (home_ != keyFile_.get() || silenceWords_.isEmpty()) {
        return {};
    }
    return u"The secret store said: %1"_s.arg(silenceWords_);
}

}  // namespace tavolin
