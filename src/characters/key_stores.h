#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

namespace tavolin {

// Where the password key is looked for.
struct KeyPlaces {
    // The service name under which the desktop's secret store keeps the key; empty: not asked.
    QString secretService;
    // The key file, used when no secret store answers.
    QString keyFile;

    // "Tavolin" in the secret store, and "password.key" in the user's configuration directory.
    static KeyPlaces standard();
};

// What a store says when asked for the key.
struct KeyAnswer {
    enum class Kind { Found, Missing, Unusable, NoAnswer };
    Kind kind = Kind::NoAnswer;
    QByteArray key;   // when found
    QString problem;  // why the key cannot be used, or why the store did not answer
    QString notice;   // something the user should know about a key that was found
};

// One place that keeps the password key.
class KeyStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The place as the user is told it.
    virtual QString place() const = 0;
    // Answers through `done` once, at once or later from the event loop, and never once the
    // store is gone.
    virtual void fetch(std::function<void(const KeyAnswer&)> done) = 0;
    // Keeps `key` where no key is kept yet; `done` gets the reason when it could not, or an
    // empty text. An existing key is never replaced.
    virtual void keep(const QByteArray& key, std::function<void(const QString& problem)> done) = 0;
};

// The key as the 32 bytes of a file of its own, mode 0600, in the program's configuration
// directory, mode 0700; both are made on first need. A key file or directory that is a symbolic
// link, belongs to another user or can be changed by others is refused, and nothing is changed
// through it. A key found in a file others can read, or in a directory others can enter, is
// used, and the file or directory is kept to its owner, with a notice.
class KeyFileStore : public KeyStore {
    Q_OBJECT
public:
    explicit KeyFileStore(QString path, QObject* parent = nullptr);

    QString place() const override;
    void fetch(std::function<void(const KeyAnswer&)> done) override;
    void keep(const QByteArray& key, std::function<void(const QString& problem)> done) override;

private:
    KeyAnswer read() const;
    QString create(const QByteArray& key) const;

    QString path_;
};

// Whether the secret store's own words for a failure say that there is no store to ask: no bus
// to reach it, no service on the bus, or no collection (keyring) to keep the key in.
bool secretStoreMissing(const QString& words);

// The key in the desktop's secret store (the Secret Service, or KWallet), asked through
// QtKeychain without waiting on it.
class SecretServiceStore : public KeyStore {
    Q_OBJECT
public:
    static constexpr auto KeyName = "password-key";

    explicit SecretServiceStore(QString service, QObject* parent = nullptr);

    QString place() const override;
    void fetch(std::function<void(const KeyAnswer&)> done) override;
    void keep(const QByteArray& key, std::function<void(const QString& problem)> done) override;

private:
    QString service_;
};

}  // namespace tavolin
