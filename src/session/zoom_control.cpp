/*
 * Turns three menu actions into zoom steps and redraws the windows to match. The actions go
 * straight to SessionOptions, whose zoomChanged leads back to showZoom; apply calls showZoom
 * directly. Rescaling starts from drawnAt_, the percent these windows were last drawn at.
 */
#include "session/zoom_control.h"

#include <QAction>
#include <QWidget>

#include "session/session.h"
#include "ui/twips.h"
#include "ui/zoom_windows.h"

namespace tavolin {

ZoomControl::ZoomControl(Session& session, QWidget& mainWindow, QAction& zoomIn, QAction& zoomOut,
                         QAction& actualSize, QObject* parent)
    : QObject(parent),
      session_(session),
      mainWindow_(mainWindow),
      zoomIn_(zoomIn),
      zoomOut_(zoomOut),
      actualSize_(actualSize),
      drawnAt_(zoomPercent()) {
    SessionOptions& options = session_.options();
    connect(&zoomIn_, &QAction::triggered, &options, &SessionOptions::zoomIn);
    connect(&zoomOut_, &QAction::triggered, &options, &SessionOptions::zoomOut);
    connect(&actualSize_, &QAction::triggered, &options, &SessionOptions::zoomToActualSize);
    connect(&options, &SessionOptions::zoomChanged, this, &ZoomControl::showZoom);
}

void ZoomControl::apply() {
    showZoom(session_.options().zoom().percent());
}

void ZoomControl::showZoom(int percent) {
    const Zoom& zoom = session_.options().zoom();
    zoomIn_.setEnabled(zoom.canZoomIn());
    zoomOut_.setEnabled(zoom.canZoomOut());
    actualSize_.setEnabled(zoom.percent() != Zoom::ActualSize);
    const int from = drawnAt_;
    // Set before the early return, as the program's zoom may differ from `percent` even when these
    // windows already match it. With drawnAt_ at 100 and `percent` 125, each window is then
    // rezoomed from 100 to 125.
    setZoomPercent(percent);
    if (percent == from) {
        return;  // the windows are drawn at it already
    }
    drawnAt_ = percent;
    const auto windows = windowsOf(mainWindow_);
    for (QWidget* window : windows) {
        rezoomWindow(*window, from, percent);
    }
    emit zoomed();
}

}  // namespace tavolin
