/*
 * Seals passwords for storage and opens them again with libsodium. setKeys() chooses the one key
 * protect() seals with and the list open() tries in turn, so it must come before either. Both
 * stored forms are a 24-byte nonce followed by the sealed bytes, in base64 behind a prefix; the
 * prefix alone tells open() which cipher to use.
 */
#include "characters/password_protector.h"

#include <sodium.h>

#include <cstring>
#include <utility>

#include "serial/wipe.h"

namespace tavolin {

namespace {

constexpr qsizetype NonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype SealBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(PasswordProtector::KeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
// The earlier form: a secretbox under the same key, with a nonce of the same length.
constexpr qsizetype EarlierSealBytes = crypto_secretbox_MACBYTES;
static_assert(PasswordProtector::KeyBytes == crypto_secretbox_KEYBYTES);
static_assert(NonceBytes == crypto_secretbox_NONCEBYTES);

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// data() detaches the array first, so writing through the pointer leaves other copies unchanged.
unsigned char* bytes(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

// False only when the system gives no random numbers: then no key or nonce can be made.
bool sodiumReady() {
    return sodium_init() >= 0;
}

}  // namespace

QByteArray PasswordProtector::newKey() {
    if (!sodiumReady()) {
        return {};
    }
    QByteArray key(KeyBytes, Qt::Uninitialized);
    crypto_aead_xchacha20poly1305_ietf_keygen(bytes(key));
    return key;
}

bool PasswordProtector::isProtected(QStringView stored) {
    return stored.startsWith(QLatin1String(Prefix)) ||
           stored.startsWith(QLatin1String(EarlierPrefix));
}

void PasswordProtector::setKeys(const QByteArray& key, const QList<QByteArray>& otherKeys) {
    // protect() needs sodium's random numbers: without them no key is taken.
    key_ = key.size() == KeyBytes && sodiumReady() ? key : QByteArray();
    openKeys_.clear();
    if (!key_.isEmpty()) {
        openKeys_.append(key_);
    }
    for (const QByteArray& other : otherKeys) {
        // sodium reads 32 bytes whatever the array's size, so other lengths are left out; a key
        // held by both stores is tried once.
        if (other.size() == KeyBytes && !openKeys_.contains(other)) {
            openKeys_.append(other);
        }
    }
}

QString PasswordProtector::protect(const QString& password, const QString& name) const {
    Q_ASSERT(canProtect());
    QByteArray plain = password.toUtf8();
    const QByteArray boundTo = name.toUtf8();
    // For a 6-byte password: 24 + 16 + 6 = 46 bytes, which make 64 characters of base64 after the
    // prefix.
    QByteArray sealed(NonceBytes + SealBytes + plain.size(), Qt::Uninitialized);
    // A nonce must not repeat under one key; a fresh one also makes equal passwords look
    // different.
    randombytes_buf(sealed.data(), NonceBytes);
    // The name goes in as associated data: it is authenticated but not stored, so open() must be
    // given the same one.
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        bytes(sealed) + NonceBytes, nullptr, bytes(std::as_const(plain)),
        static_cast<unsigned long long>(plain.size()), bytes(boundTo),
        static_cast<unsigned long long>(boundTo.size()), nullptr, bytes(sealed), bytes(key_));
    wipe(plain);
    return QLatin1String(Prefix) + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> PasswordProtector::open(QStringView stored, const QString& name) const {
    const bool earlier = stored.startsWith(QLatin1String(EarlierPrefix));
    if (!isProtected(stored) || openKeys_.isEmpty()) {
        return std::nullopt;
    }
    const QStringView text =
        stored.sliced(qsizetype(std::strlen(earlier ? EarlierPrefix : Prefix)));
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& sealed = decoded.decoded;
    const qsizetype sealBytes = earlier ? EarlierSealBytes : SealBytes;
    // At least 24 + 16 = 40 bytes are needed, or the size of `plain` below would be negative;
    // exactly 40 is an empty password, returned as such and not as nullopt.
    if (!decoded || sealed.size() < NonceBytes + sealBytes) {
        return std::nullopt;
    }
    // setKeys() does not reach sodium when it gets only other keys, so it is made ready here.
    if (!sodiumReady()) {
        return std::nullopt;
    }
    const QByteArray boundTo = name.toUtf8();
    const auto boxBytes = static_cast<unsigned long long>(sealed.size() - NonceBytes);
    QByteArray plain(sealed.size() - NonceBytes - sealBytes, Qt::Uninitialized);
    for (const QByteArray& key : openKeys_) {
        // A wrong key fails the tag check and the next one is tried. The earlier form takes no
        // name, so it opens under any.
        const int failed =
            earlier ? crypto_secretbox_open_easy(bytes(plain), bytes(sealed) + NonceBytes, boxBytes,
                                                 bytes(sealed), bytes(key))
                    : crypto_aead_xchacha20poly1305_ietf_decrypt(
                          bytes(plain), nullptr, nullptr, bytes(sealed) + NonceBytes, boxBytes,
                          bytes(boundTo), static_cast<unsigned long long>(boundTo.size()),
                          bytes(sealed), bytes(key));
        if (failed == 0) {
            QString password = QString::fromUtf8(plain);
            wipe(plain);
            return password;
        }
    }
    wipe(plain);
    return std::nullopt;
}

}  // namespace tavolin
