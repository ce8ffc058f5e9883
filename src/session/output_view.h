#pragma once

#include <cstdint>

#include "session/output_model.h"

class QPlainTextEdit;

namespace tavolin {

// Brings the output box up to date with its model, changing only what changed since the last
// time: rows gone from the top, text added at the end.
class OutputView {
public:
    explicit OutputView(QPlainTextEdit& box);

    void sync(const OutputModel& model);

private:
    void rebuild(const OutputModel& model);
    void scrollToEnd();

    QPlainTextEdit& box_;
    bool synced_ = false;
    std::uint64_t firstRow_ = 0;  // row number of the box's first block
    std::uint64_t lastRow_ = 0;   // row number of the box's last block, the open row then
    qsizetype lastRowLength_ = 0;
    std::uint64_t trimCount_ = 0;
};

}  // namespace tavolin
