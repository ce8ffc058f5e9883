#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "modem/dial_address.h"

namespace tavolin {

class SettingsStore;

// One world of the phonebook as the Worlds window shows it: its "[Phonebook]" entry and the
// "[Charsets]" value of its number.
struct World {
    PhonebookEntry entry;
    // The character set text is sent in on a call to it ("utf-8"); empty for the usual one.
    QString charset;
    friend bool operator==(const World&, const World&) = default;
};

// The phonebook's worlds read from the store's file, added, changed and removed there. Each
// change is saved at once through the store, under its lock and over the file as it is then:
// the entry lines of the worlds not changed are written back as they were, comments and all.
class PhonebookEditor {
public:
    explicit PhonebookEditor(SettingsStore& store);

    // Reads the worlds anew from the file.
    void reload();
    // The worlds that can be dialed, in file order.
    const QList<World>& worlds() const { return worlds_; }

    // Why `world` cannot be stored in place of the world numbered `replacing` (empty for a
    // new one); empty when it can.
    QString problem(const World& world, const QString& replacing = {}) const;

    // Each returns why nothing was saved (a refusal, or the store's failure); empty when saved.
    QString add(const World& world);
    QString edit(const QString& number, const World& world);
    QString remove(const QString& number);

private:
    // Replaces the entries numbered `number` (all of them, the first by `replacement` when
    // given) or, for an empty `number`, appends `replacement`; then the charset.
    QString save(const QString& number, const std::optional<World>& replacement);
    // The "[Charsets]" entry of `old`'s number made what `replacement` says.
    QString saveCharset(const std::optional<World>& old, const std::optional<World>& replacement);
    const World* find(const QString& number) const;

    SettingsStore& store_;
    QList<World> worlds_;
};

}  // namespace tavolin
