#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace tavolin {

// Turns a password into the text the settings file keeps, and back, under the user's secret
// key. The kept text is "tv2:" and the base64 of a random nonce and the sealed password, so it
// holds no comma, double quote or line break. The character's name is sealed in with the
// password: the box opens only under the name it was made for.
class PasswordProtector {
public:
    static constexpr qsizetype KeyBytes = 32;
    static constexpr auto Prefix = "tv2:";
    // The form of earlier versions, bound to no name: still opened, never written.
    static constexpr auto EarlierPrefix = "tv1:";

    // A new random key.
    static QByteArray newKey();
    // True for a field written by protect(), now or by an earlier version; any other field is a
    // password in the clear.
    static bool isProtected(QStringView stored);

    // `key` protects new passwords and opens old ones; `otherKeys` only open old ones (a key
    // found in a second store).
    void setKeys(const QByteArray& key, const QList<QByteArray>& otherKeys = {});
    bool canProtect() const { return !key_.isEmpty(); }

    // Only while canProtect().
    QString protect(const QString& password, const QString& name) const;
    // The password, or nothing when no key opens the field under `name`.
    std::optional<QString> open(QStringView stored, const QString& name) const;

private:
    QByteArray key_;
    QList<QByteArray> openKeys_;
};

}  // namespace tavolin
