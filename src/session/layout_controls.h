#pragma once

#include <QString>
#include <QStringView>

namespace tavolin {

// `text` without the invisible characters that change the order or the joining of what is shown
// around them: the direction marks, embeddings, overrides and isolates, the zero-width space,
// non-joiner and joiner, and the byte-order mark. Server text shows through this where nothing
// keeps it apart from the program's own words: in the caption and in desktop notifications. The
// box and the review need no such thing: each of their rows is a paragraph of its own, which
// keeps its controls to it, and a joiner there is what some scripts and emoji are written with.
QString withoutLayoutControls(QStringView text);

}  // namespace tavolin
