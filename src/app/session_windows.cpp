/*
 * Opens, tracks and closes the program's main windows and keeps them informed about each other.
 * Open windows stand in one list in opening order, and their signals lead back here, where new
 * captions or held devices are passed to all of them. A closed window moves to a second list until
 * its deferred deletion runs. The settings store is only borrowed, so it must outlive this object.
 */
#include "app/session_windows.h"

#include <QStringList>

#include "session/form1.h"

namespace tavolin {

SessionWindows::SessionWindows(SettingsStore& settings, QObject* parent)
    : QObject(parent), settings_(settings) {}

SessionWindows::~SessionWindows() {
    // A window whose deferred deletion has already run left a null pointer here, and deleting null
    // does nothing.
    for (const QPointer<Form1>& window : std::as_const(closed_)) {
        delete window.data();
    }
    // The list is emptied before the windows are deleted, so a signal sent during deletion finds
    // no half-destroyed window in it.
    qDeleteAll(std::exchange(windows_, {}));
}

Form1& SessionWindows::open(const QString& dialTarget) {
    auto* window = new Form1(settings_);
    windows_.append(window);
    connect(window, &Form1::newSessionWanted, this,
            [this](const QString& target) { open(target); });
    connect(window, &Form1::captionChanged, this, &SessionWindows::showWindows);
    connect(window, &Form1::heldDeviceChanged, this, &SessionWindows::showHeldDevices);
    connect(window, &Form1::sessionWindowChosen, this, &SessionWindows::bringForward);
    connect(window, &Form1::exitAllWanted, this, &SessionWindows::exitAll);
    connect(window, &Form1::closed, this, [this, window] { windowClosed(window); });
    // The new window is already in the list, and it learns which devices the others hold before it
    // starts or dials.
    showWindows();
    showHeldDevices();
    if (dialTarget.isEmpty()) {
        // Only the program's first window opens the worlds marked to open at start-up.
        window->setOpensWorldsAtStartUp(windows_.size() == 1);
        window->start();
    } else {
        window->startDialing(dialTarget);
    }
    return *window;
}

QList<Form1*> SessionWindows::windows() const {
    return windows_;
}

void SessionWindows::shutDown() {
    for (Form1* window : std::as_const(windows_)) {
        window->shutDown();
    }
}

void SessionWindows::exitAll() {
    shutDown();
    // Each window closing leaves the list.
    for (Form1* window : QList<Form1*>(windows_)) {
        window->close();
    }
}

void SessionWindows::windowClosed(Form1* window) {
    // A repeated signal for the same window ends here, so it is not listed as closed twice.
    if (!windows_.removeOne(window)) {
        return;
    }
    closed_.append(window);
    // The window is still sending its signal, so it must not be deleted until control is back in
    // the event loop.
    window->deleteLater();
    showWindows();
    showHeldDevices();
}

void SessionWindows::showWindows() {
    const auto captions = [this] {
        QStringList all;
        for (const Form1* window : std::as_const(windows_)) {
            all.append(window->caption());
        }
        return all;
    };
    // A caption may change with the count of windows: the windows are told again.
    QStringList shown;
    // Ends once the captions read after a round equal those just shown, so a window's caption must
    // settle when it is told the same list again.
    do {
        shown = captions();
        for (Form1* window : std::as_const(windows_)) {
            window->showSessionWindows(shown);
        }
    } while (shown != captions());
}

QSet<QString> SessionWindows::devicesHeldBesides(const Form1* window) const {
    QSet<QString> held;
    for (const Form1* other : windows_) {
        if (other != window && !other->heldDevice().isEmpty()) {
            held.insert(other->heldDevice());
        }
    }
    return held;
}

void SessionWindows::showHeldDevices() {
    for (Form1* window : std::as_const(windows_)) {
        window->setDevicesHeldElsewhere(devicesHeldBesides(window));
    }
}

void SessionWindows::bringForward(int index) {
    // The index is a place in the caption list the windows were last shown, which has the order of
    // windows_.
    if (index < 0 || index >= windows_.size()) {
        return;
    }
    Form1* window = windows_[index];
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
}

}  // namespace tavolin
