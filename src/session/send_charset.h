#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "session/line_encoding.h"

namespace tavolin {

// Which character set the text a player types goes out in. A call over the built-in modem
// speaks UTF-8 from its start, as today's servers do; a serial line speaks Windows-1252 until
// the server has shown in this call that it speaks UTF-8 (it sent a valid UTF-8 character of
// more than one byte), and UTF-8 from then on. A "[Charsets]" entry decides instead where
// there is one, the dialed phonebook number's before the port's: "utf-8" chooses UTF-8 from
// the start, any other value Windows-1252 until the server shows UTF-8.
class SendCharset {
public:
    // The "[Charsets]" entries as written: a port ("COM1" to "COM4") or a phonebook number,
    // and a character set.
    void load(const QList<std::pair<QString, QString>>& entries);

    // The entries of phonebook numbers, in file order.
    QList<std::pair<QString, QString>> numberEntries() const;

    // A port was opened: its entry decides until a call over the network comes up.
    void portOpened(int portIndex);
    // A call came up or ended. `networkCallUp` while a call over the built-in modem is up;
    // `entryValue` is then the "[Charsets]" value of its phonebook number, if it has one.
    void callChanged(bool networkCallUp, const std::optional<QString>& entryValue = {});

    // `serverShowedUtf8` when the server sent UTF-8 in this call, as the receive path tells.
    LineCharset charset(bool serverShowedUtf8) const {
        return utf8FromTheStart_ || serverShowedUtf8 ? LineCharset::Utf8 : LineCharset::Windows1252;
    }

    // Whether a "[Charsets]" value names UTF-8 ("utf-8" or "utf8", in any case).
    static bool namesUtf8(const QString& value);

private:
    QList<std::pair<QString, QString>> entries_;
    // What the open port's entry says: UTF-8 or not; nothing without an entry.
    std::optional<bool> portUtf8_;
    bool utf8FromTheStart_ = false;
};

}  // namespace tavolin
