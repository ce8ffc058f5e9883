#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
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

// The output box's side of the session: the model of what was shown, and the view brought up
// to date with it at most once a frame.
class OutputPane : public QObject {
    Q_OBJECT
public:
    explicit OutputPane(QPlainTextEdit& box, QObject* parent = nullptr);

    OutputModel& model() { return model_; }
    const OutputModel& model() const { return model_; }

    // Shows `text` at the end of the box, with a line end when one completed it.
    void addLine(const QString& text, bool lineEnd);
    // Brings the box up to date with everything shown so far.
    void refresh();

private:
    OutputModel model_;
    OutputView view_;
    QTimer refreshTimer_;
    QElapsedTimer lastRefresh_;
};

}  // namespace tavolin
