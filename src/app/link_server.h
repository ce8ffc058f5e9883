#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace tavolin {

// Why `directory` is no place for the program's socket: it must be a directory (not a link to
// one) of the user's own that only the user may enter (mode 0700). Empty when it is fit.
QString privateDirectoryProblem(const QString& directory);

// One program per user: the first start listens on a local socket in the user's runtime
// directory, and a later start with a link hands the link to it there instead of running a
// second program. Only the user may reach the socket, and only the user's own processes are
// heard; a message is one link and a newline, bounded in length.
class LinkServer : public QObject {
    Q_OBJECT
public:
    // The socket's file name within the directory.
    static constexpr auto SocketName = "tavolin.socket";
    // The longest message read: a link of the longest host and port, with room to spare.
    static constexpr qsizetype MaxMessageLength = 512;

    // `directory` is the user's runtime directory (QStandardPaths::RuntimeLocation).
    explicit LinkServer(QString directory, QObject* parent = nullptr);

    // Hands `link` to the program listening in `directory`; true once it said it took it. False
    // when none listens, the directory is not fit or no answer came in time.
    static bool handOver(const QString& directory, const QString& link);

    // Starts listening; returns why it cannot, empty once it listens. A socket left behind by a
    // program that ended without removing it is replaced.
    QString listen();

    // The socket's whole path.
    QString socketPath() const;

signals:
    // A later start handed over a link that reads as this modem dial target.
    void linkReceived(const QString& dialTarget);

private:
    void acceptConnections();

    QString directory_;
    QLocalServer server_;
};

}  // namespace tavolin
