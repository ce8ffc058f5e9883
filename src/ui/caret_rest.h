#pragma once

#include <QObject>
#include <QTimer>

namespace tavolin {

// Stops the text carets blinking after a spell without keys, clicks or wheel turns, as desktops
// do, so that an idle program wakes only for what it has to show; the caret then stays lit, and
// the next key, click or turn of the wheel sets it blinking again.
class CaretRest : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultRestMilliseconds = 10'000;

    explicit CaretRest(int restMilliseconds = DefaultRestMilliseconds, QObject* parent = nullptr);
    // The carets blink as they did before.
    ~CaretRest() override;

    bool resting() const { return resting_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rest();
    void wake();

    QTimer restTimer_;
    int flashTime_;  // the desktop's, while the carets blink
    bool resting_ = false;
};

}  // namespace tavolin
