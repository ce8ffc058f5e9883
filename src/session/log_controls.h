#pragma once

#include <QObject>

class QAbstractButton;
class QAction;
class QWidget;

namespace tavolin {

class Session;

// The session log's controls: the log button, which asks for a log file or closes the log,
// and the File menu's two log items.
class LogControls : public QObject {
    Q_OBJECT
public:
    // The log dialog opens over `window`.
    LogControls(Session& session, QAbstractButton& button, QAction& openItem, QAction& closeItem,
                QWidget& window);

    void switchLog();
    // The log button's caption and, while the session is ready, the two log items.
    void showLogControls(bool logging);

private:
    Session& session_;
    QAbstractButton& button_;
    QAction& openItem_;
    QAction& closeItem_;
    QWidget& window_;
};

}  // namespace tavolin
