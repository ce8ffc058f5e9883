#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace tavolin {

// The program ends a command with a lone carriage return, as a terminal does on a serial line;
// the network ends a line with CR LF. A CR goes out as CR LF; a CR LF or CR NUL the program
// writes itself stays as it is, also when its two bytes come in two writes.
class NetworkLineEnds {
public:
    void reset() { afterCr_ = false; }

    void translate(QByteArrayView in, QByteArray& out) {
        qsizetype i = 0;
        // The last write ended in a CR that already went out as CR LF.
        if (afterCr_ && !in.isEmpty() && (in[0] == '\n' || in[0] == '\0')) {
            i = 1;
        }
        afterCr_ = false;
        while (i < in.size()) {
            const qsizetype cr = in.indexOf('\r', i);
            if (cr < 0) {
                out += in.sliced(i);
                return;
            }
            out += in.sliced(i, cr + 1 - i);
            if (cr + 1 < in.size() && (in[cr + 1] == '\n' || in[cr + 1] == '\0')) {
                out += in[cr + 1];
                i = cr + 2;
            } else {
                out += '\n';
                afterCr_ = cr + 1 == in.size();
                i = cr + 1;
            }
        }
    }

private:
    bool afterCr_ = false;
};

}  // namespace tavolin
