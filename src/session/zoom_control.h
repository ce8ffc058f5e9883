#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace tavolin {

class Session;

// The View menu's zoom items: each steps the session's zoom, and the main window and every
// window it opened follow.
class ZoomControl : public QObject {
    Q_OBJECT
public:
    ZoomControl(Session& session, QWidget& mainWindow, QAction& zoomIn, QAction& zoomOut,
                QAction& actualSize, QObject* parent = nullptr);

    // Draws the windows at the session's zoom, as loaded from the settings file.
    void apply();

signals:
    // The windows were zoomed; the main window fits what it works out in pixels.
    void zoomed();

private:
    void showZoom(int percent);

    Session& session_;
    QWidget& mainWindow_;
    QAction& zoomIn_;
    QAction& zoomOut_;
    QAction& actualSize_;
    // The zoom this window and the ones it opened are drawn at: another window may have set the
    // program's zoom for the windows made from now on before this one follows.
    int drawnAt_;
};

}  // namespace tavolin
