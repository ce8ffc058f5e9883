#pragma once

#include <QDir>
#include <QString>
#include <map>
#include <memory>

#include "settings/settings_store.h"

namespace tavolin::testing {

// The settings store of the working directory the test is in now, made as the program's main()
// makes it: one for each directory, kept until the test program ends, so that it outlives every
// window made with it.
inline SettingsStore& workingSettings() {
    static std::map<QString, std::unique_ptr<SettingsStore>> stores;
    std::unique_ptr<SettingsStore>& store = stores[QDir::currentPath()];
    if (!store) {
        store = std::make_unique<SettingsStore>(QDir::currentPath());
    }
    return *store;
}

}  // namespace tavolin::testing
