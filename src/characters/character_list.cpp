/*
 * Keeps the characters of the settings file from reading to writing back. Reading sorts each
 * password as clear or protected, open() turns protected ones into clear text or marks them
 * sealed, and saving protects the clear ones and writes sealed ones back as stored. So open() must
 * come between reading and saving: a protected entry not yet opened has an empty password and no
 * seal, and would be saved with that empty password.
 */
#include "characters/character_list.h"

#include <QFile>

#include "characters/password_protector.h"
#include "serial/wipe.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"

namespace tavolin {

using namespace Qt::StringLiterals;

CharacterList CharacterList::read(const QByteArray& settingsText) {
    CharacterList list;
    // Only the section's own lines: the lines that a save replaces, and no further.
    const auto section = sectionText(settingsText, Header);
    if (!section) {
        return list;
    }
    // Fields are taken in pairs: Ann, x, Bob gives Ann the password x and Bob an empty one.
    FieldReader reader(*section);
    while (!reader.atEnd()) {
        const auto name = reader.readField();
        if (!name || name->isEmpty()) {
            break;
        }
        // A name that ends the section has no password.
        const QString stored = reader.readField().value_or(QString());
        if (PasswordProtector::isProtected(stored)) {
            list.entries_.append({*name, QString(), stored, false});
        } else {
            list.entries_.append({*name, stored, QString(), false});
        }
    }
    return list;
}

std::optional<CharacterList> CharacterList::load(const SettingsStore& settings) {
    QFile file(settings.path());
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file gives nullopt, while a file without the section gives an empty list.
        return std::nullopt;
    }
    return read(file.readAll());
}

int CharacterList::open(const PasswordProtector& protector) {
    int unopened = 0;
    for (Character& character : entries_) {
        if (character.stored.isEmpty()) {
            continue;
        }
        const auto password = protector.open(character.stored, character.name);
        // Set afresh on each call, and the stored form is kept, so a later call with another
        // protector can still open a sealed entry.
        character.sealed = !password;
        character.password = password.value_or(QString());
        unopened += character.sealed;
    }
    return unopened;
}

void CharacterList::wipePasswords() {
    for (Character& character : entries_) {
        // An unsealed entry has no password after this, so any save must come first.
        wipe(character.password);
    }
}

bool CharacterList::needsKey() const {
    // An entry with an empty password counts too, since saving protects it like the others. An
    // empty list, or one with sealed entries only, needs no key.
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const Character& character) { return !character.sealed; });
}

QStringList CharacterList::sectionEntries(const PasswordProtector& protector) const {
    QStringList lines;
    lines.reserve(entries_.size());
    for (const Character& character : entries_) {
        // Names read from a hand-written file may need the quotes they came in.
        const QString password = character.sealed
                                     ? fieldText(character.stored).value_or(character.stored)
                                     : protector.protect(character.password, character.name);
        // Text that fieldText() gives no form for is written as it stands. What protect() returns
        // is added without quoting, so it must already be fit for a field.
        lines.append(fieldText(character.name).value_or(character.name) + u',' + password);
    }
    return lines;
}

QString CharacterList::save(SettingsStore& settings, const PasswordProtector& protector) const {
    return settings.UpdateSettingsSection(QLatin1String(Header), sectionEntries(protector));
}

QStringList CharacterList::names() const {
    QStringList names;
    names.reserve(entries_.size());
    for (const Character& character : entries_) {
        names.append(character.name);
    }
    return names;
}

void CharacterList::append(const QString& name, const QString& password) {
    // The name is not checked here. An empty one would end the list at the next read() and hide
    // the entries after it.
    entries_.append({name, password, QString(), false});
}

QString characterNameProblem(const QString& name) {
    if (name.isEmpty()) {
        return u"A character name cannot be empty."_s;
    }
    if (const FieldFault fault = fieldFault(name); fault != FieldFault::None) {
        return u"A character name cannot %1."_s.arg(fieldFaultText(fault));
    }
    // Read as one field, as the file's readers have done, such a name is a section header.
    const QString bare = name.trimmed();
    // Trimmed first, so " [Ann] " is refused as well; "[Ann" passes, because both brackets are
    // needed.
    if (bare.startsWith(u'[') && bare.endsWith(u']')) {
        return u"A character name cannot be in square brackets ([ ])."_s;
    }
    return {};
}

}  // namespace tavolin
