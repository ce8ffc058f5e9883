#pragma once

#include <QApplication>
#include <QHash>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>
#include <functional>

namespace tavolin::testing {

// Makes every warning of the coming test function fail it, but for the offscreen platform's
// notices of what it cannot do (raise a window, grab the keyboard, pass size hints on) and the
// font engine's of a script no installed font shapes: neither has a logging category to silence
// it, and QT_FATAL_WARNINGS would end the test on them. Called from each window test's init().
inline void failOnUnexpectedWarnings() {
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("^(?!\\s*(This plugin does not support |OpenType support missing for ))")));
}

// The first shown `T` among the children of `parent`; null when none is shown.
template <typename T>
T* visibleChild(const QObject* parent) {
    const auto children = parent->findChildren<T*>();
    for (T* child : children) {
        if (child->isVisible()) {
            return child;
        }
    }
    return nullptr;
}

// The first shown `T` among the windows on the screen; null when none is shown.
template <typename T>
T* visibleWindow() {
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* found = qobject_cast<T*>(window); found && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

// The tool tip `widget` shows when the pointer rests on its middle, as the player reads it: a
// tip that the label takes for rich text is read as its document shows it, an image in it as
// U+FFFC. Empty when no tip comes up.
inline QString shownToolTip(QWidget* widget) {
    // A tip taken away goes after a short while.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) {
        return QStringLiteral("(an earlier tip stays)");
    }
    const QPoint middle = widget->rect().center();
    QHelpEvent resting(QEvent::ToolTip, middle, widget->mapToGlobal(middle));
    QApplication::sendEvent(widget, &resting);
    if (!QToolTip::isVisible()) {
        return {};
    }
    const QString tip = QToolTip::text();
    QToolTip::hideText();
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument shown;
    shown.setHtml(tip);
    return shown.toPlainText();
}

// What a table row's step does, given what follows the colon ("pick:2" gives "2").
using StepAction = std::function<void(const QString& argument)>;

// Carries out `step`, "name" or "name:argument", by the action of that name.
inline void runStep(const QString& step, const QHash<QString, StepAction>& actions) {
    const auto action = actions.constFind(step.section(u':', 0, 0));
    if (action == actions.cend()) {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
    (*action)(step.section(u':', 1));
}

}  // namespace tavolin::testing
