#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <optional>
#include <utility>

#include "modem/certificate_check.h"
#include "modem/dialer.h"
#include "modem/hayes_commands.h"
#include "modem/network_line_ends.h"
#include "modem/telnet_layer.h"
#include "serial/line.h"

class QTcpSocket;

namespace tavolin {

// What the built-in modem is given by the program.
struct ModemSetup {
    // What ATI answers: the program's name and version.
    QString identity;
    // The "[Phonebook]" entries: number and address.
    QList<std::pair<QString, QString>> phonebook;
    // The settings file that remembers accepted certificates; none remembers nothing.
    SettingsStore* settings = nullptr;
    // Asks the user about a certificate the system does not trust, or tells why one was
    // refused.
    CertificateCallback askUser;
    // Authorities trusted besides the system's; the program adds none.
    QList<QSslCertificate> additionalAuthorities;
};

// A Hayes modem inside the program: it takes AT commands on the line like one, and dials
// MUCK servers on the network (telnet, optionally over TLS) instead of telephone numbers.
class Modem : public Line {
    Q_OBJECT
public:
    explicit Modem(ModemSetup setup, QObject* parent = nullptr);
    ~Modem() override;

    // The device name is not used: the modem is always there.
    bool open(const QString& device, const LineSettings& settings, QString* error) override;
    void close() override;
    bool isOpen() const override;
    void write(QByteArrayView bytes) override;
    QByteArray readAll() override;
    void setReadBufferSize(qint64 size) override;

    bool hasCarrier() const override;
    bool reachesServer() override;
    bool readWasEcho() const override;
    // On a telnet call only.
    bool serverEchoes() const override;

    // What the connection still has to send while the call is on line; nothing is queued in
    // command mode.
    qint64 bytesToWrite() const override;

    // While a telnet call is up, a timing mark after a command measures the round trip.
    bool canMarkRoundTrip() const override;
    bool markRoundTrip() override;

    // The "[Phonebook]" entries the next dials look up, as the file holds them now.
    void setPhonebook(const QList<std::pair<QString, QString>>& phonebook);

    // Where the last dial went; nothing before the first.
    const std::optional<DialTarget>& calledTarget() const { return calledTarget_; }
    // The phonebook entry of the last dial; nothing when it dialed an address.
    const std::optional<PhonebookEntry>& calledEntry() const { return calledEntry_; }
    // Whether the modem waits for commands with no call up or being placed, so that a dial
    // typed now is placed.
    bool readyToDial() const { return open_ && mode_ == Mode::Command; }
    // Whether the last call ended from the server's side (it closed, or its stream could not
    // be read), rather than by a hang-up command, a typed character or the line's closing.
    bool callDropped() const { return callDropped_; }

signals:
    // A dial did not come about; `why` says it in the player's words, as plain text, and
    // `detail` gives the network library's own words where `why` does not (else empty).
    void dialFailed(const QString& why, const QString& detail);
    // A dial is placed (`underWay`), or it came to its end however it ended.
    void dialing(bool underWay);

private:
    enum class Mode {
        Command,        // no call: characters are commands
        Dialing,        // a call is being placed: any character ends it
        OnLine,         // characters go to the server
        CommandOnLine,  // escaped from a call that is still up
    };

    // Every change of mode goes through here, so that the program hears when a dial begins
    // and ends.
    void setMode(Mode mode);
    void typeCommands(QByteArrayView bytes);
    void runCommandLine(const QByteArray& line);
    void goOnLine();
    void callConnected();
    void callFailed(HayesResult result, const QString& why, const QString& detail);
    void dialRefused(const QString& why, const QString& detail = {});
    void callEnded();
    void hangUp();

    void sendOnLine(QByteArrayView bytes);
    void sendText(QByteArrayView text);
    // Hands `wire` to the connection.
    void transmit(QTcpSocket& connection, QByteArrayView wire);
    void guardTimeOut();
    void releaseEscape();

    // Moves what the connection has into the program's buffer, up to the read cap unless `all`.
    void pull(bool all);
    void report(HayesResult result);
    void show(QByteArrayView bytes);
    // Shows what the program typed in command mode, marked as the echo it is.
    void echo(QByteArrayView bytes);
    // The call state; the program hears of a change from the event loop.
    void setCarrier(bool up);

    // Tells of the marks the server answered, after the notice of what came before them.
    void tellMarksAnswered(int count);

    // Passes the connection's notices on while the call is on line. Leaving OnLine with bytes
    // queued gives a notice too, since they no longer count.
    void watchWriteQueue();

    ModemSetup setup_;
    HayesCommands commands_;
    Dialer dialer_;
    TelnetLayer telnet_;
    NetworkLineEnds lineEnds_;
    bool telnetOn_ = true;  // for the call that is up
    bool open_ = false;
    Mode mode_ = Mode::Command;
    int speed_ = 9600;

    QByteArray toProgram_;
    qint64 readCap_ = 0;
    bool notifying_ = false;
    // Where echoed bytes lie in toProgram_ (begin, end): a read gives an echo on its own.
    QList<std::pair<qsizetype, qsizetype>> echoes_;
    bool lastReadEcho_ = false;
    bool carrier_ = false;
    std::optional<DialTarget> calledTarget_;
    std::optional<PhonebookEntry> calledEntry_;
    bool callDropped_ = false;

    // The escape sequence: the characters held back while they may still be one.
    QElapsedTimer sinceProgramByte_;
    QTimer guard_;
    QByteArray escapeHeld_;
    int escapeCount_ = 0;
    bool escapeCrHeld_ = false;

    QList<QMetaObject::Connection> queueWatch_;
};

}  // namespace tavolin
