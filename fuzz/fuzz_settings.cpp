// The settings reader and the section rewrite on any text: reading stays inside the text; a
// rewrite keeps every line outside the rewritten section byte for byte (and the comments of a
// "key=value" section), ends every line in CR LF, and is stable when repeated; and a character
// name that the dialog accepts, a section header or a key line included, reads back as written
// and never changes another setting. The port last opened is one of the four, and a rewrite of
// its section is read back. An option that is set reads back, together with the one set
// before it, and setting it again changes nothing. A window's place is read only within reach of a
// desktop, its text reads back as the same place, and a place that is set reads back. The
// phonebook's entry lines, written back as read, read back the same.
#include <cstdint>
#include <cstdlib>

#include "fuzz_check.h"
#include "settings/settings_file.h"
#include "settings/window_places.h"

namespace {

using namespace tavolin;

QList<QByteArray> lines(QByteArrayView text) {
    QList<QByteArray> result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != '\r' && text[i] != '\n') {
            ++i;
            continue;
        }
        result.append(text.sliced(start, i - start).toByteArray());
        i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size()) {
        result.append(text.sliced(start).toByteArray());
    }
    return result;
}

// A header line is a name in square brackets alone on its line; the name holds no comma and
// no bracket.
bool isHeader(const QByteArray& line) {
    if (line.size() < 3 || line.front() != '[' || line.back() != ']') {
        return false;
    }
    const QByteArray name = line.sliced(1, line.size() - 2);
    return !name.contains('[') && !name.contains(']') && !name.contains(',');
}

// In a "key=value" section, a line with "=" that is no comment.
bool isKeyValueEntry(const QByteArray& line) {
    const QByteArray text = line.trimmed();
    return !text.isEmpty() && text.front() != ';' && text.front() != '#' && text.contains('=');
}

// The lines that are not part of a section headed by `header`: its header line, its entries up
// to an empty line or the next header line, and that empty line. Where the section keeps its
// notes, the lines without an entry stay.
QList<QByteArray> outside(const QList<QByteArray>& all, const QByteArray& header, bool keepsNotes,
                          bool* found) {
    QList<QByteArray> kept;
    for (qsizetype i = 0; i < all.size();) {
        if (all[i] != header) {
            kept.append(all[i++]);
            continue;
        }
        *found = true;
        ++i;
        for (; i < all.size() && !all[i].isEmpty() && !isHeader(all[i]); ++i) {
            if (keepsNotes && !isKeyValueEntry(all[i])) {
                kept.append(all[i]);
            }
        }
        if (i < all.size() && all[i].isEmpty()) {
            ++i;
        }
    }
    return kept;
}

bool sameSettings(const LoadedSettings& a, const LoadedSettings& b) {
    return a.ProgramPath == b.ProgramPath && a.PicturePath == b.PicturePath &&
           a.userKeyCaptions == b.userKeyCaptions && a.portDevices == b.portDevices &&
           a.editor == b.editor && a.phonebook == b.phonebook && a.certificates == b.certificates &&
           a.lastPortIndex == b.lastPortIndex;
}

LoadedSettings read(const QByteArray& content) {
    LoadedSettings settings;
    readSettings(content, settings);
    return settings;
}

// Character names that the dialog accepts: some that name other sections and keys, and the
// input's first lines.
QStringList acceptedNames(const QList<QByteArray>& inputLines) {
    QStringList names{QStringLiteral("[Directories]"), QStringLiteral("ProgramPath=/evil"),
                      QStringLiteral("[User Keys]"),   QStringLiteral("0"),
                      QStringLiteral("[Ports]"),       QStringLiteral("COM1=/dev/evil"),
                      QStringLiteral(" [Programs]"),   QStringLiteral("Editor=evil"),
                      QStringLiteral("[Port Dialog]"), QStringLiteral("Port=COM4")};
    for (qsizetype i = 0; i < inputLines.size() && i < 16; ++i) {
        const QString name = QString::fromUtf8(inputLines[i]);
        if (!name.isEmpty() && fieldFault(name) == FieldFault::None) {
            names.append(name);
        }
    }
    return names;
}

void checkNamesStayNames(const QByteArray& content, const QList<QByteArray>& inputLines) {
    const QStringList names = acceptedNames(inputLines);
    QStringList entries;
    QStringList expectedFields;
    for (const QString& name : names) {
        const auto text = fieldText(name);
        // Whatever the fault check lets through can be written so that it reads back.
        check(text.has_value());
        entries.append(*text + QStringLiteral(",tv1:QUFB"));
        expectedFields << name << QStringLiteral("tv1:QUFB");
    }
    const QByteArray header("[Characters]");
    const QByteArray withNames = rewriteSection(content, header, entries);
    const QByteArray withoutNames = rewriteSection(content, header, {});
    check(sameSettings(read(withNames), read(withoutNames)));

    // The section holds the written entries and nothing else.
    const auto section = sectionText(withNames, header);
    check(section.has_value());
    FieldReader reader(*section);
    QStringList fields;
    while (const auto field = reader.readField()) {
        fields.append(*field);
    }
    check(fields == expectedFields);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    FieldReader reader(content);
    qsizetype fields = 0;
    while (const auto field = reader.readField()) {
        check(field->size() <= content.size());
        check(++fields <= content.size() + 1);
    }
    LoadedSettings settings;
    readSettings(content, settings);
    check(!settings.lastPortIndex || (*settings.lastPortIndex >= 0 && *settings.lastPortIndex < 4));
    check(!settings.reviewLines || *settings.reviewLines >= 0);
    const QByteArray portDialog =
        rewriteSection(content, SettingsFile::PortDialogHeader, {QStringLiteral("Port=COM3")});
    check(read(portDialog).lastPortIndex == 2);

    const QList<QByteArray> contentLines = lines(content);
    const struct {
        QByteArray header;
        bool keepsNotes;
        QStringList entries;
    } rewrites[] = {
        {"[Characters]", false, {QStringLiteral("Ann,tv1:abc"), QStringLiteral("0,User &1")}},
        {"[Ports]", true, {QStringLiteral("COM1=/dev/x"), QStringLiteral("Ann=tv1:abc")}},
    };
    for (const auto& [header, keepsNotes, entries] : rewrites) {
        const QByteArray rewritten = rewriteSection(content, header, entries);
        bool before = false;
        bool after = false;
        const QList<QByteArray> kept = outside(contentLines, header, keepsNotes, &before);
        QList<QByteArray> keptAfter = outside(lines(rewritten), header, keepsNotes, &after);
        check(after);
        // A section the text lacked is added at its end, after an empty line closing the last.
        if (!before && keptAfter.size() == kept.size() + 1 && keptAfter.back().isEmpty()) {
            keptAfter.removeLast();
        }
        check(keptAfter == kept);
        // Every line goes out ended by CR LF, whatever ended it before.
        const qsizetype lineEnds = rewritten.count("\r\n");
        check(rewritten.count('\r') == lineEnds && rewritten.count('\n') == lineEnds);
        check(rewritten.endsWith("\r\n"));
        check(rewriteSection(rewritten, header, entries) == rewritten);
    }
    checkNamesStayNames(content, contentLines);

    // The phonebook's lines written back as read make the same section, and do so once more.
    const QByteArray phonebookHeader("[Phonebook]");
    const QByteArray phonebook = rewriteSection(content, phonebookHeader, settings.phonebookLines);
    check(read(phonebook).phonebookLines == settings.phonebookLines);
    check(rewriteSection(phonebook, phonebookHeader, settings.phonebookLines) == phonebook);

    const QByteArray options = SettingsFile::OptionsHeader;
    const QByteArray zoomed =
        rewriteEntry(content, options, QStringLiteral("Zoom"), QStringLiteral("150"));
    check(read(zoomed).zoomPercent == 150);
    check(rewriteEntry(zoomed, options, QStringLiteral("Zoom"), QStringLiteral("150")) == zoomed);
    const QByteArray stamped =
        rewriteEntry(zoomed, options, QStringLiteral("LogTimestamps"), QStringLiteral("1"));
    check(read(stamped).logTimestamps && read(stamped).zoomPercent == 150);

    const auto withinReach = [](QPoint place) {
        return std::abs(place.x()) <= window_places::Farthest &&
               std::abs(place.y()) <= window_places::Farthest;
    };
    for (const QPoint place : settings.windowPlaces) {
        check(withinReach(place));
    }
    if (const auto place = readWindowPlace(QString::fromUtf8(content))) {
        check(withinReach(*place));
        check(readWindowPlace(windowPlaceText(*place)) == place);
    }
    const QByteArray windows = window_places::Header;
    const QPoint moved(-1200, 40);
    const QByteArray placed =
        rewriteEntry(content, windows, QStringLiteral("PlayerList"), windowPlaceText(moved));
    check(read(placed).windowPlaces.value(QStringLiteral("PlayerList")) == moved);
    check(rewriteEntry(placed, windows, QStringLiteral("PlayerList"), windowPlaceText(moved)) ==
          placed);
    return 0;
}
