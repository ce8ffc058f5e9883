#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

namespace tavolin {

class Form1;
class SettingsStore;

// Every main window of the program, each with a session of its own, and what they know of each
// other: the serial ports held (one window's at a time), the Window menu that brings each
// forward, and Exit ending them all. They share the one settings store.
class SessionWindows : public QObject {
    Q_OBJECT
public:
    explicit SessionWindows(SettingsStore& settings, QObject* parent = nullptr);
    ~SessionWindows() override;
    SessionWindows(const SessionWindows&) = delete;
    SessionWindows& operator=(const SessionWindows&) = delete;

    // Opens another window. With an empty target it shows and then its port dialog, as at
    // start-up; with one it plays the built-in modem and dials the target at once.
    Form1& open(const QString& dialTarget = {});
    // The windows open now, in the order they were opened.
    QList<Form1*> windows() const;
    // Closes every file each session holds open and then its line, as Exit does before the
    // program ends.
    void shutDown();

private:
    // File > Exit with several sessions: every session ends and its window closes.
    void exitAll();
    void windowClosed(Form1* window);
    // Every window's Window menu and the ports the others hold.
    void showWindows();
    void showHeldDevices();
    // The serial devices every window but `window` holds.
    QSet<QString> devicesHeldBesides(const Form1* window) const;
    void bringForward(int index);

    SettingsStore& settings_;
    QList<Form1*> windows_;
    // Closed, waiting for their deferred deletion, which an ending program may never reach.
    QList<QPointer<Form1>> closed_;
};

}  // namespace tavolin
