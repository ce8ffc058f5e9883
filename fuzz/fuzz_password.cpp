// The stored form of passwords on any text: decoding garbage or a changed stored form never
// yields a password, a wrong key never opens one, the right key gives back exactly the password
// that was protected, and the stored form is one field of the settings file. Through the
// "[Characters]" section: whatever a section of junk reads as survives being written back and
// read again, protected passwords and stored forms that no key opens alike.
//
// The first byte picks where a stored form is changed; up to the first NUL the rest is a
// password, after it the entries of a "[Characters]" section.
#include <cstdint>

#include "characters/character_list.h"
#include "characters/password_protector.h"
#include "fuzz_check.h"
#include "settings/settings_file.h"

namespace {

using namespace tavolin;

PasswordProtector protectorWith(char fill, const QList<QByteArray>& otherKeys = {}) {
    PasswordProtector protector;
    protector.setKeys(QByteArray(PasswordProtector::KeyBytes, fill), otherKeys);
    return protector;
}

bool oneField(const QString& stored) {
    return !stored.contains(QLatin1Char(',')) && !stored.contains(QLatin1Char('"')) &&
           !stored.contains(QLatin1Char('\r')) && !stored.contains(QLatin1Char('\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const PasswordProtector right = protectorWith('r');
    static const PasswordProtector wrong = protectorWith('w');
    static const PasswordProtector wrongThenRight =
        protectorWith('w', {QByteArray(PasswordProtector::KeyBytes, 'r')});
    static const PasswordProtector none;

    const QByteArrayView rest(reinterpret_cast<const char*>(data) + 1,
                              static_cast<qsizetype>(size - 1));
    const qsizetype nul = rest.indexOf('\0');
    const QByteArrayView passwordBytes = nul < 0 ? rest : rest.first(nul);
    const QByteArrayView section = nul < 0 ? QByteArrayView() : rest.sliced(nul + 1);

    // Garbage, with and without the prefix of the stored form.
    const QString junk = QString::fromLatin1(rest);
    for (const QString& garbage :
         {junk, QString(QLatin1String(PasswordProtector::Prefix) + junk)}) {
        for (const PasswordProtector* protector : {&right, &wrong, &wrongThenRight, &none}) {
            check(!protector->open(garbage));
        }
    }

    // A round trip.
    const QString password = QString::fromUtf8(passwordBytes);
    const QString stored = right.protect(password);
    check(PasswordProtector::isProtected(stored) && oneField(stored));
    check(right.open(stored) == password);
    check(wrongThenRight.open(stored) == password);
    check(!wrong.open(stored));
    check(!none.open(stored));

    // One character of the stored form changed.
    QString changed = stored;
    const qsizetype at = data[0] % stored.size();
    changed[at] = QChar(changed[at].unicode() ^ (1 + (data[0] >> 5)));
    if (const auto opened = right.open(changed)) {
        check(*opened == password);  // only a change the decoding cannot see
    }
    check(!wrong.open(changed));

    // A section of junk, read, written back and read again.
    const QByteArray text =
        "[Characters]\r\n" + section.toByteArray() + "\r\n\r\n[User Keys]\r\n\r\n";
    CharacterList first = CharacterList::read(text);
    first.open(right);
    const QByteArray rewritten =
        rewriteSection(text, CharacterList::Header, first.sectionEntries(right));
    CharacterList second = CharacterList::read(rewritten);
    second.open(right);
    check(second.size() == first.size());
    for (qsizetype i = 0; i < first.size(); ++i) {
        const Character& before = first.at(i);
        const Character& after = second.at(i);
        check(after.name == before.name);
        check(after.password == before.password);
        check(after.sealed == before.sealed);
        if (before.sealed) {
            check(after.stored == before.stored);
        }
    }
    return 0;
}
