#pragma once

#include <functional>

class QWidget;

namespace tavolin {

struct CertificatePrompt;

// Asks over `parent` what the modem is to do with a server's certificate, or tells it when
// there is nothing to choose; `answer` hears true only for Yes. Not waiting for the answer.
void askAboutCertificate(QWidget* parent, const CertificatePrompt& prompt,
                         std::function<void(bool)> answer);

// Help > About: the program's name, version and authors, not waiting for the box to close.
void openAboutBox(QWidget* parent);

}  // namespace tavolin
