#pragma once

#include <QLabel>

#include "session/clock_and_lag.h"

namespace tavolin {

// The lag meter's field of the status strip: the caption, the colour of the wait, and that
// colour in words for those who cannot see it. A click on it stops the count.
class LagLabel : public QLabel {
    Q_OBJECT
public:
    // The field rests at `panel` (left and width), grey, with the caption of no wait.
    explicit LagLabel(const QRect& panel, QWidget* parent = nullptr);

    // Keeps the panel's place and width, and grows past it rather than cut off a long wait: to
    // the right, and at the parent's edge to the left.
    void setCaption(const QString& text);
    // Moves the field's rest to `panel`, as when the window is zoomed, and fits the caption.
    void setPanel(const QRect& panel);
    void setColour(lag_meter::Colour colour);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void paintWith(const QColor& colour, const QString& words);

    QRect panel_;
};

}  // namespace tavolin
