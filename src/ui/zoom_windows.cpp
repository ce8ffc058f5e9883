#include "ui/zoom_windows.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLayout>
#include <QRectF>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace tavolin {

namespace {

// What a widget keeps of one zoomed value (its place, its limits, its font's size): the value
// at the design size, and the value the last zoom made of it.
struct Kept {
    const char* design;
    const char* made;
};
constexpr Kept GeometryKept{"tavolinDesignGeometry", "tavolinZoomedGeometry"};
constexpr Kept MinimumKept{"tavolinDesignMinimum", "tavolinZoomedMinimum"};
constexpr Kept MaximumKept{"tavolinDesignMaximum", "tavolinZoomedMaximum"};
constexpr Kept SizeKept{"tavolinDesignSize", "tavolinZoomedSize"};
constexpr Kept FontKept{"tavolinDesignPoints", "tavolinZoomedPoints"};

int scaled(double design, int percent) {
    return static_cast<int>(std::lround(design * percent / 100.0));
}

// `current` zoomed from `from` to `to` percent, through the design value kept with `widget`.
QRect rezoomed(QWidget& widget, const Kept& kept, const QRect& current, int from, int to) {
    QRectF design = widget.property(kept.design).toRectF();
    if (widget.property(kept.made).toRect() != current || design.isNull()) {
        const double back = 100.0 / from;
        design = QRectF(current.x() * back, current.y() * back, current.width() * back,
                        current.height() * back);
        widget.setProperty(kept.design, design);
    }
    const QRect zoomed(scaled(design.x(), to), scaled(design.y(), to), scaled(design.width(), to),
                       scaled(design.height(), to));
    widget.setProperty(kept.made, zoomed);
    return zoomed;
}

QSize rezoomedSize(QWidget& widget, const Kept& kept, QSize current, int from, int to) {
    return rezoomed(widget, kept, QRect(QPoint(), current), from, to).size();
}

// A limit of QWIDGETSIZE_MAX or 0 is no limit, and stays as it is.
QSize rezoomedLimit(QWidget& widget, const Kept& kept, QSize current, int unset, int from, int to) {
    const QSize zoomed = rezoomedSize(widget, kept, current, from, to);
    return {current.width() == unset ? unset : zoomed.width(),
            current.height() == unset ? unset : zoomed.height()};
}

void rezoomLimits(QWidget& widget, int from, int to) {
    const QSize minimum = rezoomedLimit(widget, MinimumKept, widget.minimumSize(), 0, from, to);
    const QSize maximum =
        rezoomedLimit(widget, MaximumKept, widget.maximumSize(), QWIDGETSIZE_MAX, from, to);
    // The least never passes the most, on the way up or down.
    if (to > from) {
        widget.setMaximumSize(maximum);
        widget.setMinimumSize(minimum);
    } else {
        widget.setMinimumSize(minimum);
        widget.setMaximumSize(maximum);
    }
}

void rezoomFont(QWidget& widget, int from, int to) {
    QFont font = widget.font();
    const double current = font.pointSizeF();
    if (current <= 0) {
        return;  // a size in pixels
    }
    // Sizes are kept in hundredths of a point, in the width of a rectangle.
    const int hundredths = static_cast<int>(std::lround(current * 100));
    const QRect zoomed = rezoomed(widget, FontKept, QRect(0, 0, hundredths, 0), from, to);
    font.setPointSizeF(zoomed.width() / 100.0);
    widget.setFont(font);
}

// A font size set for the control itself, rather than taken from its window.
bool hasOwnFontSize(const QWidget& widget) {
    return widget.testAttribute(Qt::WA_SetFont) &&
           (widget.font().resolveMask() & QFont::SizeResolved) != 0;
}

// A control that the window's code placed: one in a window or a plain container without a
// layout. The parts of a list, a text box or a combo box are placed by their owner.
bool placedByCode(const QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    if (widget.isWindow() || parent == nullptr || parent->layout() != nullptr) {
        return false;
    }
    return parent->isWindow() || parent->metaObject() == &QWidget::staticMetaObject ||
           qobject_cast<const QGroupBox*>(parent) != nullptr;
}

}  // namespace

void rezoomWindow(QWidget& window, int fromPercent, int toPercent) {
    if (fromPercent == toPercent) {
        return;
    }
    rezoomFont(window, fromPercent, toPercent);
    const auto children = window.findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (child->window() != &window) {
            continue;  // it belongs to a window of its own
        }
        if (hasOwnFontSize(*child)) {
            rezoomFont(*child, fromPercent, toPercent);
        }
        if (placedByCode(*child)) {
            rezoomLimits(*child, fromPercent, toPercent);
            child->setGeometry(
                rezoomed(*child, GeometryKept, child->geometry(), fromPercent, toPercent));
        }
    }
    if (window.layout() == nullptr) {
        rezoomLimits(window, fromPercent, toPercent);
        window.resize(rezoomedSize(window, SizeKept, window.size(), fromPercent, toPercent));
    } else if (qobject_cast<QDialog*>(&window) != nullptr) {
        window.adjustSize();
    }
}

QList<QWidget*> windowsOf(QWidget& main) {
    QList<QWidget*> windows{&main};
    const auto all = QApplication::topLevelWidgets();
    for (QWidget* window : all) {
        for (QWidget* owner = window->parentWidget(); owner; owner = owner->parentWidget()) {
            if (owner == &main) {
                windows.append(window);
                break;
            }
        }
    }
    return windows;
}

}  // namespace tavolin
