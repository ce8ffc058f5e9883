/*
 * Keeps an in-memory list of worlds, each a phonebook entry joined with the charset line whose key
 * has the same normalized number, and writes changes to the settings file through the store. An
 * add, edit or remove first reloads the list, then runs its checks, and only then saves. Saving
 * rewrites the phonebook section, then the charset section if that is needed, and reloads once
 * more so that the list matches the file. Throughout, a returned string is a reason for failure
 * and an empty one means success.
 */
#include "modem/phonebook_editor.h"

#include "settings/settings_file.h"
#include "settings/settings_store.h"

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

constexpr auto PhonebookHeader = "[Phonebook]";
constexpr auto CharsetsHeader = "[Charsets]";

// Charset keys may be ports as well as numbers. The test is on the prefix alone, whatever its
// case, so "com3" and "Comet" both count as ports; problem() refuses such numbers for that reason.
bool isPortKey(const QString& key) {
    return key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive);
}

bool sameNumber(const QString& a, const QString& b) {
    return Phonebook::normalized(a) == Phonebook::normalized(b);
}

// The number an entry line is for: the text before its "=".
QString lineNumber(const QString& line) {
    // The line must contain "=", since first() does not accept the -1 that indexOf() gives
    // otherwise.
    return line.first(line.indexOf(u'=')).trimmed();
}

QString entryLine(const World& world) {
    return world.entry.number.trimmed() + u'=' + world.entry.value();
}

// Why `text`, a field of a phonebook entry called `what`, cannot be written; empty when it can.
QString fieldProblem(const QString& what, const QString& text) {
    if (text.contains(u',')) {
        return u"%1 cannot contain a comma (,)."_s.arg(what);
    }
    if (text.contains(u'\r') || text.contains(u'\n')) {
        return u"%1 cannot contain a line break."_s.arg(what);
    }
    return {};
}

}  // namespace

PhonebookEditor::PhonebookEditor(SettingsStore& store) : store_(store) {
    reload();
}

void PhonebookEditor::reload() {
    const LoadedSettings settings = store_.LoadSettings().settings;
    worlds_.clear();
    const Phonebook phonebook(settings.phonebook);
    for (const PhonebookEntry& entry : phonebook.entries()) {
        World world{entry, {}};
        for (const auto& [key, value] : settings.charsets) {
            // The first charset line that matches wins; later ones for the same number are
            // ignored.
            if (!isPortKey(key) && sameNumber(key, entry.number)) {
                world.charset = value;
                break;
            }
        }
        worlds_ << world;
    }
}

// The pointer leads into worlds_, so it is good only until the next reload().
const World* PhonebookEditor::find(const QString& number) const {
    for (const World& world : worlds_) {
        if (sameNumber(world.entry.number, number)) {
            return &world;
        }
    }
    return nullptr;
}

// Tests run in order and the first fault is returned. Duplicates are looked for in the list as
// last loaded, which is why add() and edit() reload before they call this.
QString PhonebookEditor::problem(const World& world, const QString& replacing) const {
    const PhonebookEntry& entry = world.entry;
    const QString number = entry.number.trimmed();
    if (Phonebook::normalized(number).isEmpty()) {
        return u"The number cannot be empty."_s;
    }
    // An "=" inside the number would cut the line too early: "12=3" would be taken by lineNumber()
    // for the number 12.
    if (number.contains(u'=') || number.contains(u'\r') || number.contains(u'\n') ||
        number.startsWith(u';') || number.startsWith(u'#') || number.startsWith(u'[')) {
        return u"The number cannot contain \"=\" or a line break, nor begin with \";\", \"#\" "
               "or \"[\"."_s;
    }
    if (isPortKey(number)) {
        return u"The number cannot begin with \"COM\": that names a port."_s;
    }
    // A world may keep its own number. Editing 12 and leaving it 12 skips the search, while
    // changing it to 34 needs 34 to be free.
    if ((replacing.isEmpty() || !sameNumber(number, replacing)) && find(number) != nullptr) {
        return u"The number %1 is already in the phonebook."_s.arg(number);
    }
    if (!parseAddress(entry.address.trimmed())) {
        return u"The address \"%1\" is not one the modem can dial: write host:port, "
               "[IPv6 address]:port, or either after \"tls:\"."_s.arg(entry.address);
    }
    // A line break in one of these would split its line in the settings file in two.
    for (const auto& [what, text] :
         {std::pair{u"The name"_s, entry.name}, std::pair{u"The character"_s, entry.character},
          std::pair{u"The character set"_s, world.charset}}) {
        if (QString fault = fieldProblem(what, text); !fault.isEmpty()) {
            return fault;
        }
    }
    if (entry.character.contains(u'=')) {
        return u"The character cannot contain \"=\"."_s;
    }
    return {};
}

QString PhonebookEditor::add(const World& world) {
    // Another window may have saved since: the checks and the save go by the file as it is.
    reload();
    if (QString refused = problem(world); !refused.isEmpty()) {
        return refused;
    }
    return save({}, world);
}

QString PhonebookEditor::edit(const QString& number, const World& world) {
    reload();
    // The world may have gone from the file since the caller last saw it.
    if (find(number) == nullptr) {
        return u"The number %1 is not in the phonebook."_s.arg(number);
    }
    if (QString refused = problem(world, number); !refused.isEmpty()) {
        return refused;
    }
    return save(number, world);
}

QString PhonebookEditor::remove(const QString& number) {
    reload();
    if (find(number) == nullptr) {
        return u"The number %1 is not in the phonebook."_s.arg(number);
    }
    return save(number, std::nullopt);
}

// An empty number with a replacement appends, a number with a replacement changes, and a number
// without one removes.
QString PhonebookEditor::save(const QString& number, const std::optional<World>& replacement) {
    std::optional<World> written = replacement;
    if (written) {
        // The fields are read back trimmed, so they are written so.
        PhonebookEntry& entry = written->entry;
        entry.number = entry.number.trimmed();
        entry.address = entry.address.trimmed();
        entry.character = entry.character.trimmed();
        entry.name = entry.name.trimmed();
        written->charset = written->charset.trimmed();
    }
    // Taken before the save, after which the store tells whoever follows it, who may reload.
    const World* found = number.isEmpty() ? nullptr : find(number);
    // A copy and not the pointer, because a reload clears worlds_ and would leave the pointer
    // dangling.
    const std::optional<World> old = found != nullptr ? std::optional<World>(*found) : std::nullopt;
    QString failure = store_.UpdateSettingsSection(
        QString::fromLatin1(PhonebookHeader), [&](const LoadedSettings& current) {
            QStringList lines;
            bool replaced = false;
            for (const QString& line : current.phonebookLines) {
                if (number.isEmpty() || !sameNumber(lineNumber(line), number)) {
                    lines << line;
                } else if (written && !replaced) {
                    lines << entryLine(*written);
                    replaced = true;
                }
            }
            // Reached when adding, and also when the entry to change is no longer in the settings
            // the store hands over: the world is then appended.
            if (written && !replaced) {
                lines << entryLine(*written);
            }
            return lines;
        });
    // The charset is touched only once the entry itself has been written.
    if (failure.isEmpty()) {
        failure = saveCharset(old, written);
    }
    // Done after a failure too, so that the list shows what the file really holds.
    reload();
    return failure;
}

QString PhonebookEditor::saveCharset(const std::optional<World>& old,
                                     const std::optional<World>& replacement) {
    const QString oldCharset = old ? old->charset : QString();
    const QString newCharset = replacement ? replacement->charset : QString();
    const bool renumbered =
        old && replacement && !sameNumber(old->entry.number, replacement->entry.number);
    // Nothing to write if the charset stays the same, unless a world that has one changes its
    // number: the line is keyed by number and must move along.
    if (oldCharset == newCharset && (!renumbered || oldCharset.isEmpty())) {
        return {};
    }
    // Either condition implies that old is set, so it can be dereferenced below. Renumbering 12 to
    // 34 with "utf-8" drops the lines of 12 here and writes 34=utf-8 at the end.
    if (!oldCharset.isEmpty() || renumbered) {
        // The old number's entries go; the other lines are kept as the file reads them.
        const QString forgotten = old->entry.number;
        QString failure = store_.UpdateSettingsSection(
            QString::fromLatin1(CharsetsHeader), [&](const LoadedSettings& current) {
                QStringList lines;
                for (const auto& [key, value] : current.charsets) {
                    if (isPortKey(key) || !sameNumber(key, forgotten)) {
                        lines << key + u'=' + value;
                    }
                }
                return lines;
            });
        if (!failure.isEmpty()) {
            return failure;
        }
    }
    // A removed world, or one with no charset of its own, needs no line.
    if (newCharset.isEmpty()) {
        return {};
    }
    return store_.UpdateSettingsEntry(QString::fromLatin1(CharsetsHeader),
                                      replacement->entry.number, newCharset);
}

}  // namespace tavolin
