#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "modem/modem.h"
#include "serial/line.h"

namespace tavolin {

class SessionSettings;

// The session's line: the serial port or the modem built into the program, as the port's
// "[Ports]" entry names it, and its opening. A new line replaces the old one only when the
// entry names the other kind.
class SessionLine : public QObject {
    Q_OBJECT
public:
    // The built-in modem asks `askUser` about a server's certificate.
    SessionLine(SessionSettings& settings, CertificateCallback askUser, QObject* parent = nullptr);
    ~SessionLine() override;

    // Asking the line about its carrier changes nothing the session keeps.
    Line& line() const { return *line_; }
    // The built-in modem, or null for a serial line.
    Modem* modem() { return qobject_cast<Modem*>(line_.get()); }
    const Modem* modem() const { return qobject_cast<const Modem*>(line_.get()); }

    // Opens the port `settings` names, as the serial line or the built-in modem; returns why
    // it could not be opened, or an empty text. The port opened is remembered in the settings
    // file.
    QString open(const LineSettings& settings);

    // The status strip's port fields for an open port, and while none is.
    static QString portField(int portIndex);
    static QString speedField(int speedIndex);
    static QString closedPortField();
    static QString closedSpeedField();

signals:
    // `line` replaced the line before it.
    void lineChosen(tavolin::Line& line);

private:
    // Makes the line the serial port or the built-in modem, as `device` says.
    void choose(const QString& device);

    SessionSettings& settings_;
    CertificateCallback askUser_;
    std::unique_ptr<Line> line_;
};

}  // namespace tavolin
