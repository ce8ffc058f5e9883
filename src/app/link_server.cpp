#include "app/link_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QTimer>

#include "app/session_link.h"

namespace tavolin {

namespace {

// How long a start waits for a running program, and a running program for a message: long
// enough for a busy machine, short enough that a hung program does not hold a start up.
constexpr int ConnectWaitMs = 2000;
constexpr int AnswerWaitMs = 5000;

constexpr QByteArrayView Taken = "ok\n";

void drop(QLocalSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

// Whether the process at the other end of `socket` runs as this user.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials) {
        return false;
    }
    return credentials.uid == geteuid();
}

// Reads one message from `socket` and answers it; anything malformed or too long ends it.
void hearMessage(QLocalSocket* socket, LinkServer* server) {
    const QByteArray& received = socket->property("received").toByteArray();
    QByteArray message =
        received + socket->read(LinkServer::MaxMessageLength + 1 - received.size());
    const qsizetype end = message.indexOf('\n');
    if (end < 0) {
        if (message.size() > LinkServer::MaxMessageLength) {
            drop(socket);
            return;
        }
        socket->setProperty("received", message);
        return;
    }
    const LinkReading reading = readSessionLink(QString::fromLatin1(message.first(end)));
    if (end + 1 != message.size() || reading.dialTarget.isEmpty()) {
        drop(socket);
        return;
    }
    socket->write(Taken.data(), Taken.size());
    socket->disconnectFromServer();
    emit server->linkReceived(reading.dialTarget);
}

}  // namespace

QString privateDirectoryProblem(const QString& directory) {
    struct stat status {};
    if (directory.isEmpty() || ::lstat(QFile::encodeName(directory).constData(), &status) != 0) {
        return QStringLiteral("no runtime directory");
    }
    if (!S_ISDIR(status.st_mode)) {
        return QStringLiteral("the runtime directory is not a directory");
    }
    if (status.st_uid != geteuid()) {
        return QStringLiteral("the runtime directory is another user's");
    }
    if ((status.st_mode & 0777) != 0700) {
        return QStringLiteral("the runtime directory is open to other users");
    }
    return {};
}

LinkServer::LinkServer(QString directory, QObject* parent)
    : QObject(parent), directory_(std::move(directory)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(8);
    connect(&server_, &QLocalServer::newConnection, this, &LinkServer::acceptConnections);
}

QString LinkServer::socketPath() const {
    return QDir(directory_).filePath(QString::fromLatin1(SocketName));
}

bool LinkServer::handOver(const QString& directory, const QString& link) {
    if (!privateDirectoryProblem(directory).isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(QDir(directory).filePath(QString::fromLatin1(SocketName)));
    if (!socket.waitForConnected(ConnectWaitMs) || !peerIsThisUser(socket)) {
        return false;
    }
    const QByteArray message = link.toLatin1() + '\n';
    if (message.size() > MaxMessageLength || socket.write(message) != message.size() ||
        !socket.waitForBytesWritten(AnswerWaitMs)) {
        return false;
    }
    QByteArray answer;
    while (answer.size() < Taken.size() && socket.waitForReadyRead(AnswerWaitMs)) {
        answer += socket.read(Taken.size() - answer.size());
    }
    return answer == Taken;
}

QString LinkServer::listen() {
    if (const QString problem = privateDirectoryProblem(directory_); !problem.isEmpty()) {
        return problem;
    }
    const QString path = socketPath();
    if (server_.listen(path)) {
        return {};
    }
    if (server_.serverError() != QAbstractSocket::AddressInUseError) {
        return server_.errorString();
    }
    // No program answered on it (the caller tried to hand over first): a crash left it.
    QLocalServer::removeServer(path);
    if (!server_.listen(path)) {
        return server_.errorString();
    }
    return {};
}

void LinkServer::acceptConnections() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            drop(socket);
            continue;
        }
        // A peer that never finishes its message does not keep the connection.
        QTimer::singleShot(AnswerWaitMs, socket, [socket] { drop(socket); });
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket] { hearMessage(socket, this); });
        if (socket->bytesAvailable() > 0) {
            hearMessage(socket, this);
        }
    }
}

}  // namespace tavolin
