/*
 * Keeps a name for each macro key in memory in step with the settings store. Construction fills in
 * design names; load() and reload() then lay stored names over them, and rename() changes one name
 * and writes the whole section back. After construction every change passes through setName(),
 * which emits nameChanged() only when the name really differs.
 */
#include "macros/macro_keys.h"

#include "settings/settings_file.h"
#include "settings/settings_store.h"

namespace tavolin {

using namespace Qt::StringLiterals;

MacroKeys::MacroKeys(SettingsStore& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    for (int key = 0; key < Count; ++key) {
        names_[static_cast<std::size_t>(key)] = designName(key);
    }
    connect(&settings_, &SettingsStore::changed, this, [this](const QString& header) {
        if (header == QLatin1String(Header)) {
            reload();
        }
    });
}

QString MacroKeys::designName(int key) {
    // Keys count from 0 but the names from 1: key 0 gets "User &1".
    return u"User &%1"_s.arg(key + 1);
}

void MacroKeys::reload() {
    const auto current = settings_.readCurrent();
    // With nothing read, the current names stay; they do not fall back to the design names.
    if (!current) {
        return;
    }
    for (int key = 0; key < Count; ++key) {
        const auto& stored = current->userKeyCaptions[static_cast<std::size_t>(key)];
        setName(key, stored.value_or(designName(key)));
    }
}

void MacroKeys::load(const std::array<std::optional<QString>, Count>& names) {
    for (int key = 0; key < Count; ++key) {
        if (const auto& loaded = names[static_cast<std::size_t>(key)]) {
            setName(key, *loaded);
        }
    }
}

QString MacroKeys::name(int key) const {
    return names_.at(static_cast<std::size_t>(key));
}

QStringList MacroKeys::names() const {
    return QStringList(names_.begin(), names_.end());
}

QString MacroKeys::nameProblem(const QString& name) {
    if (const FieldFault fault = fieldFault(name); fault != FieldFault::None) {
        return u"A key name cannot %1."_s.arg(fieldFaultText(fault));
    }
    return {};
}

QString MacroKeys::rename(int key, const QString& name) {
    // The loop below writes names_, so the new name has to be in place first.
    setName(key, name);
    QStringList entries;
    for (int i = 0; i < Count; ++i) {
        // Names read from a hand-written file may need the quotes they came in.
        const QString& stored = names_[static_cast<std::size_t>(i)];
        entries.append(QString::number(i) + u',' + fieldText(stored).value_or(stored));
    }
    return settings_.UpdateSettingsSection(QLatin1String(Header), entries);
}

void MacroKeys::setName(int key, const QString& name) {
    QString& stored = names_.at(static_cast<std::size_t>(key));
    // A reload that reads back what rename() just stored therefore emits nothing a second time.
    if (stored == name) {
        return;
    }
    stored = name;
    emit nameChanged(key, name);
}

}  // namespace tavolin
