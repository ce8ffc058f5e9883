#include "session/layout_controls.h"

namespace tavolin {

namespace {

bool isLayoutControl(char16_t c) {
    return c == u'\u061c'                         // Arabic letter mark
           || (c >= u'\u200b' && c <= u'\u200f')  // zero-width space, non-joiner, joiner; marks
           || (c >= u'\u202a' && c <= u'\u202e')  // embeddings, pop, overrides
           || (c >= u'\u2066' && c <= u'\u2069')  // isolates, pop
           || c == u'\ufeff';                     // byte-order mark, zero-width no-break space
}

}  // namespace

QString withoutLayoutControls(QStringView text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!isLayoutControl(c.unicode())) {
            kept += c;
        }
    }
    return kept;
}

}  // namespace tavolin
