#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "session/document_follower.h"
#include "session/review_buffer.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavolin {

class OutputBox;
class Transcript;

// "Review": the lines that left the output box followed by the box's own, to read back. New
// lines go in below; the view follows them only while it is at the end, so it never moves while
// the player reads, until "End" or "&Live" brings it back to the newest line. Ctrl+F opens the
// find bar, which finds in the whole text (Enter or F3 the next match, Shift+Enter or Shift+F3
// the one before); Escape closes the find bar, then the window.
class ReviewWindow : public QWidget {
    Q_OBJECT
public:
    ReviewWindow(const Transcript& transcript, const QFont& font, QWidget* parent = nullptr);

    // Shows the window at the front; one that was closed opens with its text up to date and at
    // the end, one that is open keeps its place.
    void present();
    // Text was added to the output box; the window catches up within a frame.
    void linesAdded();
    // Brings the text up to date with the buffer and the box now.
    void refresh();
    // Whether the lines are drawn in their colours; a change draws them anew.
    void setColours(bool on);
    // Whether new lines move the view: it is at the end.
    bool following() const;

    void showFind();
    void findNext();
    void findPrevious();

    OutputBox* lines = nullptr;
    QPushButton* liveButton = nullptr;
    QWidget* findBar = nullptr;
    QLineEdit* findField = nullptr;
    QPushButton* nextButton = nullptr;
    QPushButton* previousButton = nullptr;
    QCheckBox* matchCase = nullptr;
    QLabel* findResult = nullptr;  // what the last find found

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls(const QFont& font);
    void rebuild();
    void goLive();
    void scrollToEnd();
    void escapePressed();
    // The find's start, in the review's lines: the current match, else the top line shown.
    ReviewText::Position findStart(bool forward) const;
    void showMatch(const std::optional<ReviewText::Position>& match, bool wrapped);

    const Transcript& transcript_;
    QTimer refreshTimer_;
    bool following_ = true;
    // While the window changes its text itself, the scroll bar's moves are not the player's.
    bool changing_ = false;
    // Made with the text box.
    std::optional<DocumentFollower> follower_;
    QString needle_;
    bool matchCase_ = false;
};

}  // namespace tavolin
