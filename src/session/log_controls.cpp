/*
 * Makes the log button a toggle: a running log is closed at once, otherwise a dialog takes a
 * request and passes it to the session's LogKeeper, which holds the log's real state.
 */
#include "session/log_controls.h"

#include <QAbstractButton>
#include <QAction>

#include "log/log_file_dialog.h"
#include "session/session.h"

namespace tavolin {

LogControls::LogControls(Session& session, QAbstractButton& button, QAction& openItem,
                         QAction& closeItem, QWidget& window)
    : QObject(&window),
      session_(session),
      button_(button),
      openItem_(openItem),
      closeItem_(closeItem),
      window_(window) {}

void LogControls::switchLog() {
    LogKeeper& log = session_.log();
    if (log.Logging()) {
        log.close();
        return;
    }
    // Set before a file is open, so a failed open has to revert it; dialogFinished() later
    // announces the real state.
    showLogControls(true);
    auto* dialog =
        new FileForm([&log](const LogRequest& request) { return log.open(request); },
                     session_.settings().ProgramPath(), session_.settings().directory(), &window_);
    connect(dialog, &FileForm::openFailed, this, [this] { showLogControls(false); });
    connect(dialog, &QDialog::finished, this,
            [&log](int result) { log.dialogFinished(result == QDialog::Accepted); });
    // Returns without waiting for the user: the outcome arrives only through the callback and
    // connections set up above.
    dialog->open();
}

void LogControls::showLogControls(bool logging) {
    button_.setText(logging ? QStringLiteral("Close&Log") : QStringLiteral("Open&Log"));
    if (session_.SessionReady()) {
        openItem_.setEnabled(!logging);
        closeItem_.setEnabled(logging);
    }
}

}  // namespace tavolin
