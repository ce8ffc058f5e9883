/*
 * Ties a window's place to the settings; the callback outlives the call, so it copies the key.
 */
#include "session/kept_places.h"

#include "session/session.h"
#include "ui/kept_place.h"

namespace tavolin {

void keepWindowPlace(QWidget& window, Session& session, const QString& key) {
    new KeptPlace(window, session.settings().windowPlace(key), [&session, key](QPoint place) {
        session.settings().rememberWindowPlace(key, place);
    });
}

}  // namespace tavolin
