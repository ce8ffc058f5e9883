#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPointer>
#include <QTest>

#include "test_files.h"
#include "window_helpers.h"

// What a player does with the windows: clicks, typing, picking from a list, answering a
// message box. Each waits for the window system as a player would.
namespace tavolin::testing {

using namespace Qt::StringLiterals;

inline QMessageBox* visibleBox() {
    return visibleWindow<QMessageBox>();
}

// The window manager's part in a click or key: the window clicked into becomes the active one.
inline void activate(QWidget* window) {
    if (QApplication::activeWindow() != window) {
        window->activateWindow();
        [&] { QTRY_COMPARE(QApplication::activeWindow(), window); }();
    }
}

inline void click(QWidget* widget) {
    activate(widget->window());
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Clicks into `box`, selects what it holds and types `text` over it.
inline void typeInto(QWidget* box, const QString& text) {
    click(box);
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        QTest::keyClick(focused, Qt::Key_Backspace);
    }
    QTest::keyClicks(focused, text);
}

// Opens the list and clicks entry `index`.
inline void pick(QComboBox* combo, int index) {
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    QTRY_VERIFY(list->isVisible());
    list->scrollTo(list->model()->index(index, 0));
    const QRect entry = list->visualRect(list->model()->index(index, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
    QTRY_VERIFY(!list->isVisible());
}

// Presses the key named `key` ("Return", "Tab" ...) where the focus is in `window`.
inline void pressKey(QWidget* window, const QString& key) {
    activate(window);
    const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
    const int value = keys.keyToValue(QByteArray("Key_" + key.toLatin1()).constData());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(value));
}

// Clicks `button` on the visible message box and returns the box's text.
inline QString answer(QMessageBox::StandardButton button) {
    [&] { QTRY_VERIFY(visibleBox()); }();
    QPointer<QMessageBox> box = visibleBox();
    if (!box || !box->button(button)) {
        return box ? u"(no such button) "_s + box->text() : QString();
    }
    const QString text = box->text();
    click(box->button(button));
    [&] { QTRY_VERIFY(!box || !box->isVisible()); }();
    return text;
}

// The step that answers the visible message box with `button`, its text kept in `messages`.
inline StepAction answering(QMessageBox::StandardButton button, QStringList& messages) {
    return [button, &messages](const QString&) { messages << answer(button); };
}

}  // namespace tavolin::testing
