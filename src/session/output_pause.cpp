/*
 * Turns the application's focus changes into a pause when the box gains the focus and a resume
 * when another control of its window does.
 */
#include "session/output_pause.h"

#include <QApplication>
#include <QMenuBar>

#include "session/session.h"

namespace tavolin {

OutputPause::OutputPause(const QWidget& box, Session& session) : box_(box), session_(session) {
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focusMoved(now); });
}

void OutputPause::focusMoved(const QWidget* now) {
    if (now == &box_) {
        if (!session_.OutputPaused()) {
            session_.setOutputPaused(true);
        }
        return;
    }
    // `now` is null when no widget of the program has the focus; the pause then stays on.
    if (session_.OutputPaused() && now && now->window() == box_.window() &&
        !qobject_cast<const QMenuBar*>(now)) {
        session_.setOutputPaused(false);
    }
}

}  // namespace tavolin
