#pragma once

#include <QChar>
#include <QObject>
#include <QString>
#include <functional>

#include "characters/character_list.h"
#include "characters/password_keys.h"

namespace tavolin {

class LineSender;
class SettingsStore;

// Connecting to a stored character: the list of "[Characters]" read afresh, the passwords
// opened with the key, the login chosen or typed, the connect line sent and the list saved with
// its passwords sealed. The connect dialog shows it and passes the player's choices on. The list
// follows the store: what another window saves in "[Characters]" replaces it, so that a save of
// this list keeps what the other saved.
class ConnectFlow : public QObject {
    Q_OBJECT
public:
    ConnectFlow(SettingsStore& settings, LineSender& sender, const KeyPlaces& keyPlaces,
                QObject* parent = nullptr);
    // Clears the passwords of the list from memory.
    ~ConnectFlow() override;
    ConnectFlow(const ConnectFlow&) = delete;
    ConnectFlow& operator=(const ConnectFlow&) = delete;

    // Reads the list from the settings file, nothing typed yet; the warning when the file
    // cannot be read (the list is empty then), else an empty text.
    QString load();
    // Looks for the password key; `found` runs once it is known where the key lives.
    void findKey(std::function<void()> found);
    // Opens the stored passwords with the key found; what the player is to be told about the
    // key and the passwords, or an empty text.
    QString openPasswords();
    const PasswordKeys& keys() const { return keys_; }
    const CharacterList& list() const { return list_; }

    // The entry the login shows; -1 when none (the name was edited).
    int selected() const { return selected_; }
    void select(int index) { selected_ = index; }

    // The player typed into the login. True for the first typing since the list was read or an
    // entry was added: the login may now be added to the list.
    bool typed();
    bool entryChanged() const { return entryChanged_; }

    // Why a login cannot be sent, for both a name and a password are needed; empty when it can.
    static QString loginProblem(const QString& name, const QString& password);
    // The question whether to add the typed login, its password shown as `mask` characters.
    static QString addQuestion(const QString& name, const QString& password, QChar mask);
    // Adds the login at the end of the list. `name` must pass characterNameProblem().
    void append(const QString& name, const QString& password);
    // Adds the login at the end of the list and chooses it, typed no more.
    void add(const QString& name, const QString& password);
    // Removes the chosen entry and chooses the last one; false when no entry was chosen.
    bool removeSelected();

    // Sends the connect line for the login; the warning when no call to the server is up, so
    // that nothing was sent (a modem would show the password), else an empty text.
    QString sendConnect(const QString& name, const QString& password);

    // Whether saving must wait for the key first, to seal a password with it.
    bool saveNeedsKey() const { return list_.needsKey(); }
    // Saves the list, its passwords sealed with the key; `done` gets the warning for the player
    // when nothing was saved, or an empty text, once the file is written.
    void save(std::function<void(const QString& problem)> done);
    bool saving() const { return saving_; }

signals:
    // The list was read again after another window saved it; the entry chosen is the one of the
    // same name, or none.
    void listReloaded();

private:
    // Takes the list the file holds now, its passwords opened once the key is known.
    void reload();

    SettingsStore& settings_;
    LineSender& sender_;
    PasswordKeys keys_;
    CharacterList list_;
    int selected_ = -1;
    bool entryChanged_ = false;
    bool saving_ = false;
    bool keyKnown_ = false;
    bool writing_ = false;
};

}  // namespace tavolin
