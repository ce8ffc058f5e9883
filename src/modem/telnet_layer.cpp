#include "modem/telnet_layer.h"

#include <libtelnet.h>

#include <cstring>

namespace tavolin {

namespace {

// The library passes the negotiation on untouched, so that the answers to timing marks and the
// server's echo reach the layer, which answers them itself.
const telnet_telopt_t NoOptions[] = {{-1, 0, 0}};

constexpr char Iac = '\xff';
constexpr char EndOfSubnegotiation = '\xf0';

}  // namespace

TelnetLayer::TelnetLayer() {
    reset();
}

TelnetLayer::~TelnetLayer() {
    if (telnet_) {
        telnet_free(telnet_);
    }
}

void TelnetLayer::reset() {
    if (telnet_) {
        telnet_free(telnet_);
    }
    telnet_ = telnet_init(NoOptions, &TelnetLayer::onEvent, TELNET_FLAG_PROXY, this);
    skippingSubnegotiation_ = false;
    lastWasIac_ = false;
    broken_ = telnet_ == nullptr;
    marksOwed_ = 0;
    marksAnswered_ = 0;
    serverEchoes_ = false;
}

bool TelnetLayer::fromNetwork(QByteArrayView bytes, QByteArray& text, QByteArray& answers) {
    if (broken_) {
        return false;
    }
    text_ = &text;
    sent_ = &answers;
    // The library inflates whatever follows the start of compression within the same call,
    // before its event can stop it: every piece it is given ends at the end of a
    // sub-negotiation, where compression starts, so that a refused start stops the stream there.
    for (qsizetype begin = 0; begin < bytes.size() && !broken_;) {
        const qsizetype end = endOfPiece(bytes, begin);
        telnet_recv(telnet_, bytes.data() + begin, static_cast<size_t>(end - begin));
        lastWasIac_ = bytes[end - 1] == Iac;
        begin = end;
    }
    text_ = nullptr;
    sent_ = nullptr;
    return !broken_;
}

qsizetype TelnetLayer::endOfPiece(QByteArrayView bytes, qsizetype begin) const {
    // An escaped IAC followed by the byte of SE ends a piece too soon, which does no harm.
    for (qsizetype at = bytes.indexOf(EndOfSubnegotiation, begin); at >= 0;
         at = bytes.indexOf(EndOfSubnegotiation, at + 1)) {
        if (at == 0 ? lastWasIac_ : bytes[at - 1] == Iac) {
            return at + 1;
        }
    }
    return bytes.size();
}

void TelnetLayer::toNetwork(QByteArrayView text, QByteArray& wire) {
    if (broken_) {
        return;
    }
    sent_ = &wire;
    telnet_send(telnet_, text.data(), static_cast<size_t>(text.size()));
    sent_ = nullptr;
}

void TelnetLayer::askMark(QByteArray& wire) {
    if (broken_) {
        return;
    }
    sent_ = &wire;
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TM);
    sent_ = nullptr;
    ++marksOwed_;
}

void TelnetLayer::markAnswered() {
    // Unasked, a mark means nothing; answering it could start an exchange without end.
    if (marksOwed_ > 0) {
        --marksOwed_;
        ++marksAnswered_;
    }
}

void TelnetLayer::answer(unsigned char command, unsigned char option) {
    if (sent_ && !broken_) {
        telnet_negotiate(telnet_, command, option);
    }
}

void TelnetLayer::onEvent(telnet_t*, telnet_event_t* event, void* self) {
    static_cast<TelnetLayer*>(self)->handle(*event);
}

void TelnetLayer::handle(const telnet_event_t& event) {
    switch (event.type) {
        case TELNET_EV_DATA:
            if (text_ && !skippingSubnegotiation_ && !broken_) {
                text_->append(event.data.buffer, static_cast<qsizetype>(event.data.size));
            }
            break;
        case TELNET_EV_SEND:
            if (sent_ && !broken_) {
                sent_->append(event.data.buffer, static_cast<qsizetype>(event.data.size));
            }
            break;
        case TELNET_EV_IAC:
            // GA and EOR end a prompt; the receive path already shows a prompt as it comes
            // while unfinished lines are shown, so they add nothing to the text.
            if (event.iac.cmd == TELNET_SE) {
                skippingSubnegotiation_ = false;
            }
            break;
        case TELNET_EV_WARNING:
            // A full sub-negotiation buffer hands the rest of it on as text: drop that text
            // until the server ends the sub-negotiation. The library leaves the error code of
            // its events unset, so its message is what tells.
            if (event.error.msg && std::strstr(event.error.msg, "buffer size limit")) {
                skippingSubnegotiation_ = true;
            }
            break;
        case TELNET_EV_ERROR:
            broken_ = true;
            break;
        case TELNET_EV_COMPRESS:
            // Compression was refused like every option; a server that starts it anyway could
            // make a few bytes into megabytes of text.
            if (event.compress.state != 0) {
                broken_ = true;
            }
            break;
        case TELNET_EV_WILL:
            if (event.neg.telopt == TELNET_TELOPT_TM) {
                markAnswered();
            } else if (event.neg.telopt == TELNET_TELOPT_ECHO) {
                // Agreeing to what is already so would start an exchange without end.
                if (!serverEchoes_) {
                    serverEchoes_ = true;
                    answer(TELNET_DO, TELNET_TELOPT_ECHO);
                }
            } else {
                answer(TELNET_DONT, event.neg.telopt);
            }
            break;
        case TELNET_EV_WONT:
            if (event.neg.telopt == TELNET_TELOPT_TM) {
                markAnswered();
            } else if (event.neg.telopt == TELNET_TELOPT_ECHO && serverEchoes_) {
                serverEchoes_ = false;
                answer(TELNET_DONT, TELNET_TELOPT_ECHO);
            }
            break;
        case TELNET_EV_DO:
            answer(TELNET_WONT, event.neg.telopt);
            break;
        default:
            // A refusal asks for no answer; sub-negotiations of options that were refused mean
            // nothing here.
            break;
    }
}

}  // namespace tavolin
