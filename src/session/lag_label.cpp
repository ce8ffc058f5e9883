/*
 * Shows a wait as caption, background colour and accessible description, and reports a press
 * through `clicked()`. `panel_` is the resting place: each caption is fitted from it afresh, so a
 * label that grew for a long text shrinks back with a short one. Colours pass through
 * `paintWith()`, which does nothing when the label already has the colour.
 */
#include "session/lag_label.h"

#include <QMouseEvent>
#include <algorithm>
#include <array>

#include "ui/window_look.h"

namespace tavolin {

namespace {

constexpr std::array ColourGroups = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

}  // namespace

LagLabel::LagLabel(const QRect& panel, QWidget* parent)
    : QLabel(lag_meter::restCaption(), parent), panel_(panel) {
    setGeometry(panel);
    setAutoFillBackground(true);
    setColour(lag_meter::Colour::Grey);
}

void LagLabel::setCaption(const QString& text) {
    setText(text);
    const int width = std::max(panel_.width(), sizeHint().width());
    // With a parent 400 wide, a panel at 350 and a width of 80, the left edge is min(350, 320) =
    // 320; a caption wider than the parent starts at 0.
    const int left = parentWidget()
                         ? std::max(0, std::min(panel_.left(), parentWidget()->width() - width))
                         : panel_.left();
    setGeometry(left, y(), width, height());
}

void LagLabel::setPanel(const QRect& panel) {
    panel_ = panel;
    // Sets the top and height, which `setCaption()` leaves as they are.
    setGeometry(panel);
    setCaption(text());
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

}  // namespace tavolin
