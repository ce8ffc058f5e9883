#pragma once

#include <QByteArray>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace tavolin {

// What "TAVOLIN.INI" holds for the rest of the program after start-up.
struct LoadedSettings {
    QString ProgramPath;  // empty, or ending in "/"
    QString PicturePath;  // empty, or ending in "/"
    // Captions for the user macro buttons 0..8 from "[User Keys]"; unset keeps the design caption.
    std::array<std::optional<QString>, 9> userKeyCaptions;
    // "[Ports]": COM1..COM4 device paths by port index 0..3 (only the keys present).
    QMap<int, QString> portDevices;
    // "[Programs]" Editor=: the text editor started for macro files; empty means the desktop
    // default.
    QString editor;
    // "[Phonebook]": number (as written) and the address the built-in modem dials for it, in file
    // order.
    QList<std::pair<QString, QString>> phonebook;
    // "[Phonebook]": the entry lines of its first section as written (comments left out), in
    // file order; what the Worlds window writes back for the entries it did not change.
    QStringList phonebookLines;
    // "[Certificates]": "host:port" and the fingerprint of the certificate the user accepted for
    // it, in file order.
    QList<std::pair<QString, QString>> certificates;
    // "[Charsets]": a port ("COM1".."COM4") or a phonebook number and the character set text is
    // sent in ("utf-8"), in file order.
    QList<std::pair<QString, QString>> charsets;
    // "[Port Dialog]" Port=: the port (0..3 for COM1..COM4) last opened, which the port dialog
    // offers first; unset when only the default was.
    std::optional<int> lastPortIndex;
    // "[Options]" Colours=: whether received text keeps the server's colours; "0" turns them off.
    bool colours = true;
    // "[Options]" LogTimestamps=1: each line of the session log begins with its time of arrival.
    bool logTimestamps = false;
    // "[Options]" Zoom=: the windows' size in percent of their design size, as written (the
    // session keeps it within its steps); unset when the entry is missing or no whole number.
    std::optional<int> zoomPercent;
    // "[Options]" EchoCommands=: whether the player's commands are shown in the output box; "1"
    // turns the echo on.
    bool echoCommands = false;
    // "[Highlights]": its entry lines as written (comments left out), in file order; the
    // highlights core reads them.
    QStringList highlights;
    // "[Options]" ReviewLines=: how many lines that left the output box are kept to read back;
    // unset when the file names no number of 0 or more.
    std::optional<int> reviewLines;
    // "[Windows]": where the player left each window that remembers its place, by its key
    // ("PlayerList"); entries that give no place are left out.
    QMap<QString, QPoint> windowPlaces;
};

struct LoadResult {
    LoadedSettings settings;
    // A warning for the user (the file could not be read or created); empty when all went well.
    QString warning;
};

// The settings file in one directory: reading it at start-up and rewriting one section.
class SettingsFile {
public:
    static constexpr auto FileName = "TAVOLIN.INI";
    // The section that remembers the port last opened.
    static constexpr auto PortDialogHeader = "[Port Dialog]";
    // The section of the program's own options ("Colours=0", "LogTimestamps=1", "Zoom=125"),
    // which it writes back when they change.
    static constexpr auto OptionsHeader = "[Options]";
    // The words and patterns that colour received lines, and which of them notify.
    static constexpr auto HighlightsHeader = "[Highlights]";
    static constexpr auto TempFileName = "TAVOLIN.TMP";

    // `directory` is where the file lives; the program's SettingsStore passes its working
    // directory.
    explicit SettingsFile(QString directory);

    // Reads the file, creating it with the default eight lines when it does not exist.
    LoadResult LoadSettings() const;

    // Replaces the entries of every section whose header line equals `header` by `entries`
    // (one line each, written as given) and keeps every other line byte for byte; a file
    // without that section gets it at its end. Every line written ends in CR LF.
    // The new file is built beside the old one under a name made only for it, never through a
    // link; a settings file that is a link is rewritten at its target when the user made the
    // link, and left alone when another user did.
    // Returns a warning for the user when the file was left unchanged by a failure.
    QString UpdateSettingsSection(const QString& header, const QStringList& entries) const;
    // Sets the one entry `key`=`value` of the "key=value" section `header` in the same way,
    // keeping its other entries and comments.
    QString UpdateSettingsEntry(const QString& header, const QString& key,
                                const QString& value) const;

    QString path() const;

    // Replaces the file by what `rewrite` makes of its content, read anew while the rewrite
    // holds the lock of the file's folder: another rewrite, of this program or another copy of
    // it, waits until this one has renamed its file into place, and so never writes over it.
    QString rewriteFile(const std::function<QByteArray(const QByteArray&)>& rewrite) const;

    // The 76 bytes of a settings file the program creates.
    static QByteArray defaultContent();

private:
    QString directory_;
};

// Reads a settings text into `settings`, over what they hold already.
void readSettings(const QByteArray& content, LoadedSettings& settings);

// The settings text `content` with the entries of every section headed by `header` replaced by
// `entries`, as the section rewrite writes it. In the sections of "key=value" lines ("[Ports]",
// "[Certificates]" ...) the lines that hold no entry, such as comments, stay in place.
QByteArray rewriteSection(QByteArrayView content, QByteArrayView header,
                          const QStringList& entries);
// The settings text `content` with the entry `key` of the "key=value" section `header` set to
// `value`: the first line of that key is replaced, later ones are dropped, the other lines stay;
// a section without the key gets it after its entries, a file without the section gets both.
QByteArray rewriteEntry(QByteArrayView content, QByteArrayView header, const QString& key,
                        const QString& value);

// True when `line`, a whole line without its line end, starts a section: a name in square
// brackets and nothing else. The name holds no comma and no bracket, so an entry such as
// "[Lord],Sw0rdfish]" is no header.
bool isSectionHeaderLine(QByteArrayView line);

// The entry lines of the first section headed by `header`, line ends included: the lines after
// its header line up to an empty line or the next header line. Nullopt when no line is that
// header.
std::optional<QByteArray> sectionText(QByteArrayView content, QByteArrayView header);

// True when `path` can be opened for reading.
bool FileExists(const QString& path);

// What keeps a value from being one field of an entry the program writes.
enum class FieldFault { None, Comma, LeadingQuote, LineBreak, LeadingBlankAndQuote };
FieldFault fieldFault(QStringView value);
// How a message finishes "A name cannot ...": "contain a comma (,)" and the like.
QString fieldFaultText(FieldFault fault);

// The text that FieldReader reads back as `value`: the value itself, or the value in double
// quotes when it begins with a blank or holds a comma or a line end. Nothing holds a value that
// needs the quotes and holds a double quote itself, nor one that begins with a double quote:
// fieldFault() names them.
std::optional<QString> fieldText(const QString& value);

// Reads a settings text one comma-separated field at a time.
class FieldReader {
public:
    explicit FieldReader(QByteArray content);

    // The next field; nullopt at the end of the text (the caller's value stays as it was).
    std::optional<QString> readField();
    bool atEnd() const;

private:
    QByteArray content_;
    qsizetype pos_ = 0;
};

}  // namespace tavolin
