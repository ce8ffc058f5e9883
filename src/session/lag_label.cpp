#include "session/lag_label.h"

#include <QEvent>
#include <QMouseEvent>
#include <algorithm>
#include <array>

#include "ui/window_look.h"

namespace tavolin {

namespace {

constexpr std::array ColourGroups = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// Between the field and the text of the one to its left.
constexpr int NeighbourGap = 4;

}  // namespace

LagLabel::LagLabel(const QRect& panel, QWidget* parent)
    : QLabel(lag_meter::restCaption(), parent), panel_(panel), caption_(lag_meter::restCaption()) {
    setGeometry(panel);
    setAutoFillBackground(true);
    setColour(lag_meter::Colour::Grey);
}

void LagLabel::setBounds(QWidget* strip, QWidget* neighbour) {
    for (QWidget* bound : {strip_.data(), neighbour_.data()}) {
        if (bound) {
            bound->removeEventFilter(this);
        }
    }
    strip_ = strip;
    neighbour_ = neighbour;
    for (QWidget* bound : {strip, neighbour}) {
        if (bound) {
            bound->installEventFilter(this);
        }
    }
    setCaption(caption_);
}

int LagLabel::neededWidth(const QString& text) const {
    // A glyph's ink may reach past its advance (the last "s"), and would be cut at the edge.
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    const int ink = metrics.boundingRect(text).right() + 1;
    return std::max(metrics.horizontalAdvance(text), ink) + margins.left() + margins.right() +
           2 * margin();
}

void LagLabel::setCaption(const QString& text) {
    caption_ = text;
    int right = parentWidget() ? parentWidget()->width() : panel_.right() + 1;
    if (strip_) {
        right = std::min(right, strip_->geometry().right() + 1);
    }
    const int leftmost = neighbour_ ? neighbour_->geometry().right() + 1 + NeighbourGap : 0;
    const int room = right - leftmost;
    const QStringList forms = lag_meter::captionForms(text);
    QString shown = forms.back();
    for (const QString& form : forms) {
        if (neededWidth(form) <= room) {
            shown = form;
            break;
        }
    }
    const int width = std::max(panel_.width(), std::min(neededWidth(shown), room));
    const bool shortened = shown != text;
    setText(shown);
    setToolTip(shortened ? text : QString());
    if (accessibleName() != (shortened ? text : QString())) {
        setAccessibleName(shortened ? text : QString());
    }
    // At the panel's place when it fits there; moved left as far as the room needs.
    const int left =
        std::max(std::min(leftmost, panel_.left()), std::min(panel_.left(), right - width));
    setGeometry(left, y(), width, height());
}

void LagLabel::setPanel(const QRect& panel) {
    panel_ = panel;
    setGeometry(panel);
    setCaption(caption_);
}

void LagLabel::setColour(lag_meter::Colour colour) {
    switch (colour) {
        case lag_meter::Colour::Yellow:
            paintWith(QColor(255, 255, 0), QStringLiteral("waiting 30 seconds or more"));
            return;
        case lag_meter::Colour::Red:
            paintWith(QColor(255, 0, 0), QStringLiteral("waiting 60 seconds or more"));
            return;
        case lag_meter::Colour::Grey:
            break;
    }
    paintWith(lightGrey(), QStringLiteral("normal"));
}

void LagLabel::showLag(const QString& caption, lag_meter::Colour colour) {
    setColour(colour);
    setCaption(caption);
}

void LagLabel::paintWith(const QColor& colour, const QString& words) {
    // Nearly every answer finds the label grey already, and setting its palette again would
    // still resolve it and repaint the label.
    const QPalette& current = palette();
    // A colour merely inherited does not count, as it could change with the parent's palette.
    const bool already = testAttribute(Qt::WA_SetPalette) &&
                         std::ranges::all_of(ColourGroups, [&](QPalette::ColorGroup group) {
                             return current.color(group, QPalette::Window) == colour;
                         });
    if (already) {
        return;
    }
    QPalette painted = current;
    painted.setColor(QPalette::Window, colour);
    setPalette(painted);
    // Said again only when it changes, so screen readers hear no news at every answer.
    if (accessibleDescription() != words) {
        setAccessibleDescription(words);
    }
}

void LagLabel::mousePressEvent(QMouseEvent* event) {
    // Accepted, so the press does not go on to the parent.
    event->accept();
    emit clicked();
}

bool LagLabel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        setCaption(caption_);
    }
    return QLabel::eventFilter(watched, event);
}

}  // namespace tavolin
