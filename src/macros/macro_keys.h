#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace tavolin {

class SettingsStore;

// The names of the nine user macro keys, as "[User Keys]" stores them. The keys' captions follow
// nameChanged(), and the names follow the store: a key renamed in another window is renamed here.
class MacroKeys : public QObject {
    Q_OBJECT
public:
    static constexpr int Count = 9;
    static constexpr auto Header = "[User Keys]";

    // Every key starts with its design name, "User &1" to "User &9"; renames are saved in
    // `settings`.
    explicit MacroKeys(SettingsStore& settings, QObject* parent = nullptr);

    // Takes the names read from the settings file; an unset name keeps the key's current one.
    void load(const std::array<std::optional<QString>, Count>& names);

    QString name(int key) const;
    QStringList names() const;

    // Why `name` cannot be a key's name ("A key name cannot contain a comma (,)."); empty when it
    // can.
    static QString nameProblem(const QString& name);

    // Gives `key` its new name and saves all nine in the settings file.
    // The key keeps the new name even when the file cannot be written: returns the warning for
    // the user then, empty when all went well. `name` must pass nameProblem().
    QString rename(int key, const QString& name);

signals:
    void nameChanged(int key, const QString& name);

private:
    void setName(int key, const QString& name);
    // Takes the names the file holds now, a key without one getting its design name.
    void reload();
    static QString designName(int key);

    SettingsStore& settings_;
    std::array<QString, Count> names_;
};

}  // namespace tavolin
