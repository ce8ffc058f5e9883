#pragma once

#include <QList>
#include <QString>
#include <utility>

#include "session/line_encoding.h"

namespace tavolin {

// Which character set the text a player types goes out in: Windows-1252, until the port's or
// the dialed phonebook entry's "[Charsets]" entry says "utf-8", or the server has shown in this
// call that it speaks UTF-8 (it sent a valid UTF-8 character of more than one byte); from then
// on UTF-8.
class SendCharset {
public:
    // The "[Charsets]" entries as written: a port ("COM1" to "COM4") or a phonebook number,
    // and a character set.
    void load(const QList<std::pair<QString, QString>>& entries);

    // The phonebook numbers whose entry says UTF-8.
    QStringList utf8Numbers() const;

    // A port was opened: its entry decides.
    void portOpened(int portIndex);
    // A call began or ended; `entryUtf8` when the phonebook entry of the call says UTF-8.
    void callChanged(bool entryUtf8) { entryUtf8_ = entryUtf8; }

    // `serverShowedUtf8` when the server sent UTF-8 in this call, as the receive path tells.
    LineCharset charset(bool serverShowedUtf8) const {
        return portUtf8_ || entryUtf8_ || serverShowedUtf8 ? LineCharset::Utf8
                                                           : LineCharset::Windows1252;
    }

    // Whether a "[Charsets]" value names UTF-8 ("utf-8" or "utf8", in any case).
    static bool namesUtf8(const QString& value);

private:
    QList<std::pair<QString, QString>> entries_;
    bool portUtf8_ = false;
    bool entryUtf8_ = false;
};

}  // namespace tavolin
