/*
 * Builds two message boxes, one for a server's certificate and one about the program, and opens
 * them without blocking, so a choice comes back through a callback and not as a return value.
 */
#include "session/session_boxes.h"

#include "modem/certificate_check.h"
#include "ui/message_box.h"
#include "version.h"

namespace tavolin {

void askAboutCertificate(QWidget* parent, const CertificatePrompt& prompt,
                         std::function<void(bool)> answer) {
    QMessageBox* box = newMessageBox(
        prompt.question ? QMessageBox::Question : QMessageBox::Warning, QString(), prompt.text,
        prompt.question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("CertificateBox"));
    // The text holds what the server's certificate says, shown as it is; selectable, so that
    // the fingerprint can be copied and compared.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Enter and Escape both land on No, so accepting a certificate takes a deliberate Yes.
    if (prompt.question) {
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
    }
    // `answer` is moved into the handler because the box outlives this call. With only Ok on
    // offer, `button(Yes)` is null, so pressing Ok compares unequal and reports false.
    QObject::connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)] {
        answer(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    box->open();
}

void openAboutBox(QWidget* parent) {
    // The runs of spaces and the line breaks position the lines by hand.
    const QString text = QStringLiteral("   Tavolin ver. ") + VersionText() +
                         QStringLiteral(
                             "\n\n            Written by\n"
                             "          the Tavolin team\n\n"
                             "      Tavolin serial line 2.0\n"
                             "Written by the Tavolin team");
    QMessageBox* box = newMessageBox(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("AboutBox"));
    box->open();
}

}  // namespace tavolin
