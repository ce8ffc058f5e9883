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

    // A port was opened: its entry decides, and what a server showed before is forgotten.
    void portOpened(int portIndex);
    // A call began or ended: what the server showed is forgotten; `entryUtf8` when the
    // phonebook entry of the call says UTF-8.
    void callChanged(bool entryUtf8);
    void serverShowedUtf8() { serverUtf8_ = true; }

    LineCharset charset() const {
        return portUtf8_ || entryUtf8_ || serverUtf8_ ? LineCharset::Utf8
                                                      : LineCharset::Windows1252;
    }

    // Whether a "[Charsets]" value names UTF-8 ("utf-8" or "utf8", in any case).
    static bool namesUtf8(const QString& value);

private:
    QList<std::pair<QString, QString>> entries_;
    bool portUtf8_ = false;
    bool entryUtf8_ = false;
    bool serverUtf8_ = false;
};

}  // namespace tavolin
