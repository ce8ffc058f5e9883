// The stored form of passwords on any text: decoding garbage or a changed stored form never
// yields a password, a wrong key never opens one, the right key gives back exactly the password
// that was protected, under the name it was protected for and no other, and the stored form is
// one field of the settings file. A box of the earlier form, bound to no name, opens under any
// name. Through the "[Characters]" section: whatever a section of junk reads as survives being
// written back and read again, protected passwords and stored forms that no key opens alike;
// written back, every password is in the new form, bound to its own line's name.
//
// The first byte picks where a stored form is changed; up to the first NUL the rest is a name,
// a byte 1 and a password (without the byte 1, all of it is the password of "Bob"), after it the
// entries of a "[Characters]" section.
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

// "old pw" as an earlier version sealed it under the key of 32 'r' bytes.
const QString EarlierBox =
    QStringLiteral("tv1:KnClIhZH77vjO5nl37J9f91W0JMELh97R75D+u62IG89z7vXA84vQuLvpEAzcA==");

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
    const QByteArrayView pair = nul < 0 ? rest : rest.first(nul);
    const QByteArrayView section = nul < 0 ? QByteArrayView() : rest.sliced(nul + 1);
    const qsizetype split = pair.indexOf('\1');
    const QString name = split < 0 ? QStringLiteral("Bob") : QString::fromUtf8(pair.first(split));
    const QString password = QString::fromUtf8(split < 0 ? pair : pair.sliced(split + 1));
    const QString otherName = name + QLatin1Char('x');

    // Garbage, with and without the prefixes of the stored forms.
    const QString junk = QString::fromLatin1(rest);
    for (const QString& garbage :
         {junk, QString(QLatin1String(PasswordProtector::Prefix) + junk),
          QString(QLatin1String(PasswordProtector::EarlierPrefix) + junk)}) {
        for (const PasswordProtector* protector : {&right, &wrong, &wrongThenRight, &none}) {
            check(!protector->open(garbage, name));
        }
    }

    // A round trip.
    const QString stored = right.protect(password, name);
    check(stored.startsWith(QLatin1String(PasswordProtector::Prefix)));
    check(PasswordProtector::isProtected(stored) && oneField(stored));
    check(right.open(stored, name) == password);
    check(wrongThenRight.open(stored, name) == password);
    check(!right.open(stored, otherName));
    check(name.isEmpty() || !right.open(stored, QString()));
    check(!wrong.open(stored, name));
    check(!none.open(stored, name));
    // The earlier form opens under any name, with the right key only.
    check(right.open(EarlierBox, name) == QStringLiteral("old pw"));
    check(!wrong.open(EarlierBox, name));

    // One character of the stored form changed.
    QString changed = stored;
    const qsizetype at = data[0] % stored.size();
    changed[at] = QChar(changed[at].unicode() ^ (1 + (data[0] >> 5)));
    if (const auto opened = right.open(changed, name)) {
        check(*opened == password);  // only a change the decoding cannot see
    }
    check(!wrong.open(changed, name));
    check(!right.open(changed, otherName));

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
        } else {
            check(after.stored.startsWith(QLatin1String(PasswordProtector::Prefix)));
            check(!right.open(after.stored, after.name + QLatin1Char('x')));
            // Moved to the next line with another name, the box stays shut.
            if (i + 1 < second.size() && second.at(i + 1).name != after.name) {
                check(!right.open(after.stored, second.at(i + 1).name));
            }
        }
    }
    return 0;
}
