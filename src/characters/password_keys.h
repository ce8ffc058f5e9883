#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "characters/key_stores.h"
#include "characters/password_protector.h"

namespace tavolin {

// Finds the user's password key: in the desktop's secret store when one answers, else in the key
// file; a store that takes too long counts as silent. Makes the key on first need, in the store
// that is to hold it, and never replaces one.
class PasswordKeys : public QObject {
    Q_OBJECT
public:
    // How long a store may take to answer.
    static constexpr int AnswerMilliseconds = 4000;

    explicit PasswordKeys(const KeyPlaces& places, QObject* parent = nullptr);
    ~PasswordKeys() override;

    // Looks for the key; `done` runs once it is known where the key lives (before find() returns
    // when only the key file is asked).
    void find(std::function<void()> done);
    // Makes sure there is a key to protect with; `done` gets why there is none, or an empty text.
    void ensureKey(std::function<void(const QString& problem)> done);

    const PasswordProtector& protector() const { return protector_; }
    // Where the key lives, or will live, as one sentence for the user.
    QString note() const;
    // The secret store's own words for why the key is not kept there, for those who want to know
    // more than the note says; empty when there are none.
    QString noteDetail() const;
    // Why stored passwords cannot be opened or new ones protected; empty when the key is usable
    // or not made yet.
    QString problem() const { return problem_; }
    // Something the user should know about the key found (a mode that was too open).
    QString notice() const { return notice_; }

private:
    void settle(const KeyAnswer& secret, const KeyAnswer& file);
    void keepInFile(const QByteArray& key, std::function<void(const QString&)> done);
    // The secret store answered `answer` instead of doing what it was asked (empty: it was not
    // asked).
    void storeFailed(const QString& answer);

    std::unique_ptr<KeyStore> secretStore_;  // null when none is asked
    std::unique_ptr<KeyStore> keyFile_;
    KeyStore* home_ = nullptr;  // the store that holds the key, or will
    PasswordProtector protector_;
    QString problem_;
    QString notice_;
    // Why the secret store is not used: in plain words, and in its own (empty when it gave
    // none, as when it was silent).
    QString silence_;
    QString silenceWords_;
};

}  // namespace tavolin
