/*
 * Keeps the session's line and opens ports on it. open() looks up the device behind a port index,
 * refuses one with control characters, lets choose() put the right kind of line in place, and only
 * then opens it. The field functions turn indexes into status texts and touch no state.
 */
#include "session/session_line.h"

#include <algorithm>
#include <utility>

#include "serial/line_speeds.h"
#include "serial/port_descriptions.h"
#include "serial/serial_line.h"
#include "session/session.h"
#include "session/session_settings.h"
#include "settings/settings_file.h"

namespace tavolin {

SessionLine::SessionLine(SessionSettings& settings, CertificateCallback askUser, QObject* parent)
    : QObject(parent),
      settings_(settings),
      askUser_(std::move(askUser)),
      line_(std::make_unique<SerialLine>()) {}

SessionLine::~SessionLine() = default;

QString SessionLine::open(const LineSettings& settings) {
    const QString device = settings_.portDevice(settings.portIndex);
    // A control character would reach the system's calls cut short or not at all.
    if (std::any_of(device.begin(), device.end(), [](QChar c) { return c.unicode() < 32; })) {
        return QStringLiteral(
                   "The entry COM%1 in the [Ports] section of %2 holds a control "
                   "character. Correct the entry and try again.")
            .arg(settings.portIndex + 1)
            .arg(QLatin1String(SettingsFile::FileName));
    }
    // This comes before opening, so a failed open can still leave a line of the other kind in
    // place, already announced.
    choose(device);
    QString error;
    if (!line_->open(device, settings, &error)) {
        // Device and error go in with one call, so a "%3" within the device's text is not taken
        // for a place marker.
        return QStringLiteral("COM %1 (%2) could not be opened:\n%3")
            .arg(settings.portIndex + 1)
            .arg(device, error);
    }
    // Reached only after a successful open: a port that failed is not remembered.
    settings_.rememberPort(settings.portIndex);
    return {};
}

void SessionLine::choose(const QString& device) {
    // "modem" in place of a device is the modem built into the program.
    const bool builtIn = isBuiltInModem(device);
    // Equal when the line already is of the wanted kind; it is then kept, with its connections.
    if (builtIn == (modem() != nullptr)) {
        return;
    }
    if (!builtIn) {
        line_ = std::make_unique<SerialLine>();
    } else {
        ModemSetup setup;
        setup.identity = Session::baseCaption();
        setup.phonebook = settings_.phonebook();
        setup.settings = &settings_.store();
        setup.askUser = askUser_;
        line_ = std::make_unique<Modem>(std::move(setup));
    }
    // The assignment above has destroyed the old line, so receivers must drop pointers to it and
    // connect to this one.
    emit lineChosen(*line_);
}

QString SessionLine::portField(int portIndex) {
    return QStringLiteral("COM %1").arg(portIndex + 1);
}

QString SessionLine::speedField(int speedIndex) {
    // An index outside the names leaves the bare label.
    return QStringLiteral("BAUD: ") + lineSpeedNames().value(speedIndex, QString());
}

QString SessionLine::closedPortField() {
    return QStringLiteral("COM");
}

QString SessionLine::closedSpeedField() {
    return QStringLiteral("BAUD:");
}

}  // namespace tavolin
