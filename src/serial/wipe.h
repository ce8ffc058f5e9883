#pragma once

#include <QByteArray>
#include <QString>

namespace tavolin {

// Clears what held a password or a log-in line once it is done with (sodium_memzero, which the
// compiler cannot leave out), so that no copy stays behind in memory the program let go of: the
// whole block the text lies in, room to spare included, and then empties the text. Qt's strings
// share their block among copies: only the last holder clears it, so that a copy still in use
// keeps its text.
void wipe(QByteArray& bytes);
void wipe(QString& text);

// Clears the block of `text` even while copies share it: for a box's text, once the box and
// every copy of its text are done with it.
void wipeShared(const QString& text);

}  // namespace tavolin
