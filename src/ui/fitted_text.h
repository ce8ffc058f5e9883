#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>

class QLabel;

namespace tavolin {

// How many lines of `metrics`' font fit one under the other in `height`; at least one.
int linesThatFit(const QFontMetrics& metrics, int height);

// `text` in lines no wider than `width`, broken only at spaces outside the parts `whole` (a path
// with spaces) and at its own line breaks: a word too wide for a line (a path) loses its middle
// to an ellipsis, and when more than `maxLines` lines are needed, the last one shown ends in an
// ellipsis.
QString fitText(const QString& text, const QFontMetrics& metrics, int width, int maxLines,
                const QStringList& whole = {});

// Shows `text` in the fixed-size `label` laid out by fitText() to the label's size; when the
// label shows it otherwise, the whole text is its tool tip, shown as plain text, and its
// accessible description. The label does not wrap its text itself: it would break a path at its
// slashes.
void showFitted(QLabel* label, const QString& text, const QStringList& whole = {});

}  // namespace tavolin
