#include "ui/plain_tool_tip.h"

#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

const QString FilterName = u"plainToolTip"_s;

// Shows the tool tip of the widget it watches as rich text that says the words it holds, spaces
// and line breaks kept as they are.
class PlainToolTipFilter : public QObject {
public:
    explicit PlainToolTipFilter(QWidget& widget) : QObject(&widget) {
        setObjectName(FilterName);
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        const QString text = widget->toolTip();
        if (text.isEmpty()) {
            return false;  // the widget takes any tip away itself
        }
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                           u"<p style='white-space:pre'>"_s + text.toHtmlEscaped() + u"</p>"_s,
                           widget, QRect(), widget->toolTipDuration());
        return true;
    }
};

}  // namespace

void keepToolTipPlain(QWidget& widget) {
    if (widget.findChild<QObject*>(FilterName, Qt::FindDirectChildrenOnly) == nullptr) {
        new PlainToolTipFilter(widget);
    }
}

void setPlainToolTip(QWidget& widget, const QString& text) {
    keepToolTipPlain(widget);
    widget.setToolTip(text);
}

}  // namespace tavolin
