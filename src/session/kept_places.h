#pragma once

#include <QString>

class QWidget;

namespace tavolin {

class Session;

// Opens `window` where the player last left it and has the session remember each place the
// player moves it to, under `key` of the settings file's "[Windows]". The window must go before
// the session does.
void keepWindowPlace(QWidget& window, Session& session, const QString& key);

}  // namespace tavolin
