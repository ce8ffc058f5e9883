/*
 * Marks widgets and menu bar items with dynamic properties and gives Qt's accessibility layer a
 * factory that reads them back. When an interface is requested, a marked widget gets a standard
 * one with the chosen role, and a marked action gets a separator. For other objects the factory
 * returns null, which leaves them to Qt. Marks must be set before the first request, because Qt
 * caches the interface it makes. Menus and combo boxes need no factory, only accessible names.
 */
#include "ui/accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace tavolin {

namespace {

constexpr auto RoleProperty = "tavolinAccessibleRole";
constexpr auto SpacerProperty = "tavolinMenuBarSpacer";

// A blank item of a menu bar: a separator to screen readers, which has nothing to press.
class MenuBarSpacer : public QAccessibleInterface {
public:
    // Looks up the bar once, so the action must already be in its menu bar when the interface is
    // made; otherwise the interface stays invalid.
    explicit MenuBarSpacer(QAction* action) : action_(action) {
        for (QObject* owner : action->associatedObjects()) {
            if (auto* bar = qobject_cast<QMenuBar*>(owner)) {
                bar_ = bar;
            }
        }
    }

    bool isValid() const override { return action_ && bar_; }
    QObject* object() const override { return action_; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(bar_);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && action_ ? action_->property(SpacerProperty).toString()
                                                 : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // actionGeometry() is relative to the bar, while screen readers expect screen coordinates.
        return bar_->actionGeometry(action_).translated(bar_->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::Separator; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.disabled = true;
        // The validity test comes first, so the null pointers after it are not followed.
        state.invisible = !isValid() || !bar_->isVisible() || !action_->isVisible();
        return state;
    }

private:
    // QPointer turns null when Qt deletes the object, so an interface that outlives its action or
    // bar reports itself invalid.
    QPointer<QAction> action_;
    QPointer<QMenuBar> bar_;
};

// The class name goes unused, since the properties alone decide.
QAccessibleInterface* chosenInterface(const QString&, QObject* object) {
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        const QVariant role = widget->property(RoleProperty);
        return role.isValid() ? new QAccessibleWidget(widget, role.value<QAccessible::Role>())
                              : nullptr;
    }
    if (auto* action = qobject_cast<QAction*>(object);
        action && action->property(SpacerProperty).isValid()) {
        return new MenuBarSpacer(action);
    }
    return nullptr;
}

void installFactory() {
    // Asked before Qt's own factories, and only about the objects marked here.
    static const bool installed = [] {
        QAccessible::installFactory(chosenInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

QString withoutAccessKey(QString caption) {
    // "&&" stands for one "&"; a single "&" marks the access key and is not said.
    caption.replace(QLatin1String("&&"), QString(QChar(0)));
    caption.remove(QLatin1Char('&'));
    caption.replace(QChar(0), QLatin1Char('&'));
    return caption;
}

}  // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    installFactory();
    widget->setProperty(RoleProperty, QVariant::fromValue(role));
}

void nameMenusByTitle(QMenuBar* bar) {
    for (QAction* item : bar->actions()) {
        if (QMenu* menu = item->menu()) {
            menu->setAccessibleName(withoutAccessKey(menu->title()));
        }
    }
}

QAction* addMenuBarSpacer(QMenuBar* bar, const QString& text, const QString& name) {
    installFactory();
    auto* spacer = new QAction(text, bar);
    // Marked before it joins the bar, so a query prompted by the addition already finds the
    // property.
    spacer->setProperty(SpacerProperty, name);
    bar->addAction(spacer);
    return spacer;
}

void nameComboBox(QComboBox* box, const QString& name) {
    box->setAccessibleName(name);
    // Null unless the box is editable.
    if (QLineEdit* field = box->lineEdit()) {
        field->setAccessibleName(name);
    }
    box->view()->setAccessibleName(name);
}

}  // namespace tavolin
