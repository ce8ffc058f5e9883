#pragma once

#include <QLabel>
#include <QPointer>

#include "session/lag_meter.h"

namespace tavolin {

// The lag meter's field of the status strip: the caption, the colour of the wait, and that
// colour in words for those who cannot see it. A click on it stops the count.
class LagLabel : public QLabel {
    Q_OBJECT
public:
    // The field rests at `panel` (left and width), grey, with the caption of no wait.
    explicit LagLabel(const QRect& panel, QWidget* parent = nullptr);

    // The field never reaches past the right end of `strip`, nor over the text of `neighbour`,
    // the field to its left; both are followed as they move and change size.
    void setBounds(QWidget* strip, QWidget* neighbour);
    // Keeps the panel's place and width, and grows past it rather than cut off a long wait: to
    // the right, then to the left. A caption too wide for the room between the bounds shows in
    // fewer words, the whole of it in the tool tip and the accessible name.
    void setCaption(const QString& text);
    // Moves the field's rest to `panel`, as when the window is zoomed, and fits the caption.
    void setPanel(const QRect& panel);
    void setColour(lag_meter::Colour colour);
    // What the lag meter tells: its caption and colour.
    void showLag(const QString& caption, lag_meter::Colour colour);

    // The caption as the meter gave it, whichever words are shown.
    const QString& caption() const { return caption_; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintWith(const QColor& colour, const QString& words);
    // The width `text` needs in the field, its glyphs' ink included.
    int neededWidth(const QString& text) const;

    QRect panel_;
    QString caption_;
    QPointer<QWidget> strip_;
    QPointer<QWidget> neighbour_;
};

}  // namespace tavolin
