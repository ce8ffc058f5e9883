// The settings reader and the section rewrite on any text: reading stays inside the text, and a
// rewrite keeps every line outside the rewritten section byte for byte, ends every line in
// CR LF, and is stable when repeated.
#include <cstdint>

#include "fuzz_check.h"
#include "settings/settings_file.h"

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

bool isHeader(const QByteArray& line) {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// The lines that are not part of a section headed by `header`: its header line, its entries up
// to an empty line or the next header line, and that empty line.
QList<QByteArray> outside(const QList<QByteArray>& all, const QByteArray& header, bool* found) {
    QList<QByteArray> kept;
    for (qsizetype i = 0; i < all.size();) {
        if (all[i] != header) {
            kept.append(all[i++]);
            continue;
        }
        *found = true;
        ++i;
        while (i < all.size() && !all[i].isEmpty() && !isHeader(all[i])) {
            ++i;
        }
        if (i < all.size() && all[i].isEmpty()) {
            ++i;
        }
    }
    return kept;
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

    const QStringList entries{QStringLiteral("Ann,tv1:abc"), QStringLiteral("0,User &1")};
    for (const QByteArray& header : {QByteArray("[Characters]"), QByteArray("[Ports]")}) {
        const QByteArray rewritten = rewriteSection(content, header, entries);
        bool before = false;
        bool after = false;
        const QList<QByteArray> kept = outside(lines(content), header, &before);
        QList<QByteArray> keptAfter = outside(lines(rewritten), header, &after);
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
    return 0;
}
