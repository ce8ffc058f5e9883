#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavolin {

class PasswordProtector;
class SettingsStore;

// One stored character.
struct Character {
    QString name;
    QString password;  // as the password box shows it; empty while it cannot be opened
    QString stored;    // the protected form read from the file; empty for a password in the clear
    bool sealed = false;  // `stored` could not be opened, so it is written back as it was read
};

// The characters of "[Characters]" in list order, as the connect dialog keeps them.
class CharacterList {
public:
    static constexpr auto Header = "[Characters]";

    // The entries of the settings text's first "[Characters]" section, up to the first empty name
    // or the section's end.
    static CharacterList read(const QByteArray& settingsText);
    // The list stored in the settings file; nullopt when the file cannot be read.
    static std::optional<CharacterList> load(const SettingsStore& settings);

    // Opens the protected passwords; returns how many no key opens.
    int open(const PasswordProtector& protector);
    // True when saving must protect a password, so needs a key.
    bool needsKey() const;
    // The section's lines: each name with its password protected, or with the stored form that
    // could not be opened.
    QStringList sectionEntries(const PasswordProtector& protector) const;
    // Writes sectionEntries() as the section of the settings file.
    // Returns a warning for the user when the file was left unchanged by a failure.
    QString save(SettingsStore& settings, const PasswordProtector& protector) const;

    qsizetype size() const { return entries_.size(); }
    const Character& at(qsizetype i) const { return entries_.at(i); }
    QStringList names() const;
    void append(const QString& name, const QString& password);
    void removeAt(qsizetype i) { entries_.removeAt(i); }
    // Clears the opened passwords from memory and forgets them: once the list is done with. A
    // password a copy shares elsewhere is left to that copy.
    void wipePasswords();

private:
    QList<Character> entries_;
};

// Why `name` cannot be stored as a character ("A character name cannot contain a comma (,).");
// empty when it can. An empty name, a comma, a line break, a leading double quote, a leading
// blank together with a double quote, and square brackets around the name stop it.
QString characterNameProblem(const QString& name);

}  // namespace tavolin
