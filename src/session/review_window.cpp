/*
 * Shows the transcript's lines in a read-only text box and searches them. A change in the
 * transcript starts a short timer, whose refresh() lets the follower append and drop lines, or
 * rebuilds the document when it cannot catch up. Both ways note the top line by its running number
 * first and put the view back on it afterwards, unless the view follows the end. The finds search
 * the transcript, not the document, so they refresh first and then turn running numbers into text
 * blocks.
 */
#include "session/review_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "session/output_view.h"
#include "session/transcript.h"

namespace tavolin {

namespace {

// About one screen frame, as the output box: the review catches up at most this often.
constexpr int RefreshMilliseconds = 16;

}  // namespace

// The controls are built before the signals are connected, because refresh() uses the text box and
// the follower made there.
ReviewWindow::ReviewWindow(const Transcript& transcript, const QFont& font, QWidget* parent)
    : QWidget(parent, Qt::Window), transcript_(transcript) {
    setObjectName(QStringLiteral("ReviewWindow"));
    setWindowTitle(QStringLiteral("Review"));
    setAccessibleName(QStringLiteral("Review"));
    buildControls(font);
    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, &ReviewWindow::refresh);
    connect(&transcript, &Transcript::rowsChanged, this, &ReviewWindow::linesAdded);
    resize(760, 520);
}

void ReviewWindow::buildControls(const QFont& font) {
    lines = new OutputBox(this);
    lines->setObjectName(QStringLiteral("lines"));
    lines->setFont(font);
    lines->setReadOnly(true);
    lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lines->setUndoRedoEnabled(false);
    lines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lines->setAccessibleName(QStringLiteral("Review"));
    lines->setAccessibleDescription(QStringLiteral(
        "The lines that left the output box and the box's own; End goes back to the newest"));
    lines->installEventFilter(this);
    // The follower works on the text box, so it can be made only once the box exists.
    follower_.emplace(*lines, DocumentFollower::Shapes::Dropped);

    liveButton = new QPushButton(QStringLiteral("&Live"), this);
    liveButton->setObjectName(QStringLiteral("liveButton"));
    liveButton->setAccessibleDescription(QStringLiteral("Goes back to the newest lines"));
    connect(liveButton, &QPushButton::clicked, this, &ReviewWindow::goLive);

    findBar = new QWidget(this);
    findBar->setObjectName(QStringLiteral("findBar"));
    auto* findLabel = new QLabel(QStringLiteral("Fi&nd:"), findBar);
    findField = new QLineEdit(findBar);
    findField->setObjectName(QStringLiteral("findField"));
    findField->setAccessibleName(QStringLiteral("Find"));
    findField->setAccessibleDescription(
        QStringLiteral("Enter finds the next match, Shift+Enter the one before"));
    findField->installEventFilter(this);
    findLabel->setBuddy(findField);
    // The result text belonged to the old needle, so it goes as soon as the needle changes.
    connect(findField, &QLineEdit::textChanged, this, [this](const QString& text) {
        needle_ = text;
        findResult->clear();
    });
    nextButton = new QPushButton(QStringLiteral("N&ext"), findBar);
    nextButton->setObjectName(QStringLiteral("nextButton"));
    nextButton->setAccessibleDescription(QStringLiteral("Finds the next match (F3)"));
    connect(nextButton, &QPushButton::clicked, this, &ReviewWindow::findNext);
    previousButton = new QPushButton(QStringLiteral("&Previous"), findBar);
    previousButton->setObjectName(QStringLiteral("previousButton"));
    previousButton->setAccessibleDescription(QStringLiteral("Finds the match before (Shift+F3)"));
    connect(previousButton, &QPushButton::clicked, this, &ReviewWindow::findPrevious);
    matchCase = new QCheckBox(QStringLiteral("Match &case"), findBar);
    matchCase->setObjectName(QStringLiteral("matchCase"));
    connect(matchCase, &QCheckBox::toggled, this, [this](bool on) { matchCase_ = on; });
    findResult = new QLabel(findBar);
    findResult->setObjectName(QStringLiteral("findResult"));
    findResult->setAccessibleName(QStringLiteral("Find result"));

    auto* findRow = new QHBoxLayout(findBar);
    findRow->setContentsMargins(0, 0, 0, 0);
    findRow->addWidget(findLabel);
    findRow->addWidget(findField, 1);
    findRow->addWidget(nextButton);
    findRow->addWidget(previousButton);
    findRow->addWidget(matchCase);
    findRow->addWidget(findResult, 1);
    findBar->hide();

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(findBar, 1);
    bottom->addStretch();
    bottom->addWidget(liveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lines, 1);
    layout->addLayout(bottom);

    // A move by the player decides whether new lines are followed. Moves made while the text is
    // being changed are passed over, or a passing scroll value would switch following off.
    connect(lines->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!changing_) {
            following_ = following();
        }
    });
    // The text's layout may grow after it changed: the end is followed still.
    connect(lines->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (following_ && !changing_) {
            scrollToEnd();
        }
    });

    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &ReviewWindow::showFind);
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(next, &QShortcut::activated, this, &ReviewWindow::findNext);
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    connect(previous, &QShortcut::activated, this, &ReviewWindow::findPrevious);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &ReviewWindow::escapePressed);
}

// Visibility has to be read before show(), which makes it true. Only a window that was hidden
// jumps to the end and gives the lines the focus.
void ReviewWindow::present() {
    const bool wasShown = isVisible();
    show();
    raise();
    activateWindow();
    if (!wasShown) {
        refresh();
        goLive();
        lines->setFocus();
    }
}

// linesAdded() does nothing while the window is hidden, so what came in the meantime is fetched
// here.
void ReviewWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// A running timer is not started again: a steady stream of lines would otherwise keep putting the
// refresh off. Many changes within 16 ms share one refresh.
void ReviewWindow::linesAdded() {
    if (isVisible() && !refreshTimer_.isActive()) {
        refreshTimer_.start(RefreshMilliseconds);
    }
}

// An unchanged setting returns early, which saves building the whole document again.
void ReviewWindow::setColours(bool on) {
    if (on == follower_->colours()) {
        return;
    }
    follower_->setColours(on);
    if (follower_->synced()) {
        rebuild();
    }
}

// This also holds when all the text fits in the box, since the scroll bar's value and maximum are
// then equal.
bool ReviewWindow::following() const {
    const QScrollBar* scrollBar = lines->verticalScrollBar();
    return scrollBar->value() == scrollBar->maximum();
}

void ReviewWindow::refresh() {
    // A refresh called directly also does the work of one still waiting on the timer.
    refreshTimer_.stop();
    // Not every move of the view says so (the keys that page it do not): where it is now counts.
    following_ = following();
    const ReviewText text = transcript_.reviewText();
    const ReviewLines shown(text);
    if (!follower_->canCatchUp(shown)) {
        rebuild();
        return;
    }
    changing_ = true;
    QScrollBar* scrollBar = lines->verticalScrollBar();
    const QTextBlock topShown = lines->cursorForPosition(QPoint(0, 0)).block();
    const std::uint64_t topLine =
        follower_->firstNumber() + static_cast<std::uint64_t>(topShown.blockNumber());
    // The scroll bar counts laid-out lines, and a wrapped block has several. With the bar at 57
    // and the top block starting at 55, the view is 2 lines into it, and that offset is added
    // again after the update.
    const int linesIntoTop = scrollBar->value() - topShown.firstLineNumber();
    follower_->catchUp(shown);
    const std::uint64_t first = text.firstLineNumber();
    if (following_) {
        scrollToEnd();
    } else if (topLine >= first) {
        const QTextBlock top =
            lines->document()->findBlockByNumber(static_cast<int>(topLine - first));
        scrollBar->setValue(top.firstLineNumber() + linesIntoTop);
    } else {
        scrollBar->setValue(0);  // the lines it showed are gone
    }
    changing_ = false;
}

// Replaces the whole document, so the place to return to is worked out from the old blocks and the
// old first number before the follower is rebuilt. A follower that is not synced has no place
// worth keeping, and the view then goes to the end.
void ReviewWindow::rebuild() {
    changing_ = true;
    // A view away from the end keeps its top line, if that is still there.
    const bool follow = !follower_->synced() || following();
    const QTextBlock topShown = lines->cursorForPosition(QPoint(0, 0)).block();
    const std::uint64_t topLine =
        follower_->firstNumber() + static_cast<std::uint64_t>(topShown.blockNumber());
    const int linesIntoTop = lines->verticalScrollBar()->value() - topShown.firstLineNumber();
    const ReviewText text = transcript_.reviewText();
    follower_->rebuild(ReviewLines(text));
    const std::uint64_t first = text.firstLineNumber();
    const std::uint64_t end = text.endLineNumber();
    following_ = follow;
    if (follow) {
        // The top line is looked up only if its number lies from first up to, but not including,
        // end; outside that range there is no block for it and the view goes to the top.
        scrollToEnd();
    } else if (topLine >= first && topLine < end) {
        const QTextBlock top =
            lines->document()->findBlockByNumber(static_cast<int>(topLine - first));
        lines->verticalScrollBar()->setValue(top.firstLineNumber() + linesIntoTop);
    } else {
        lines->verticalScrollBar()->setValue(0);
    }
    changing_ = false;
}

// The old value of changing_ is put back rather than false, because refresh() and rebuild() call
// this with the flag already set and still move the scroll bar or finish their work under it.
void ReviewWindow::scrollToEnd() {
    const bool wasChanging = changing_;
    changing_ = true;
    lines->verticalScrollBar()->setValue(lines->verticalScrollBar()->maximum());
    changing_ = wasChanging;
}

// Moving the cursor to the end also drops the selection, so the next find starts from the top line
// shown and not from the old match. following_ is set first, so that a layout that grows later is
// still followed.
void ReviewWindow::goLive() {
    following_ = true;
    QTextCursor end = lines->textCursor();
    end.movePosition(QTextCursor::End);
    lines->setTextCursor(end);
    scrollToEnd();
}

// Selecting the old needle lets the player type a new one over it.
void ReviewWindow::showFind() {
    findBar->show();
    findField->setFocus(Qt::ShortcutFocusReason);
    findField->selectAll();
}

void ReviewWindow::escapePressed() {
    // Hiding the bar keeps the needle, so F3 still goes on with the same search.
    if (findBar->isVisible()) {
        findBar->hide();
        findResult->clear();
        lines->setFocus();
    } else {
        close();
    }
}

// Going forward starts after the selection and going back starts at its beginning, so that a
// repeated find does not stop on the current match. For a match in columns 4 to 6 that is column 7
// forward and column 4 back. The document position is then turned into a running line number and a
// column.
ReviewText::Position ReviewWindow::findStart(bool forward) const {
    const QTextCursor current = lines->textCursor();
    int position = 0;
    if (current.hasSelection()) {
        position = forward ? current.selectionEnd() : current.selectionStart();
    } else {
        position = lines->cursorForPosition(QPoint(0, 0)).block().position();
    }
    const QTextBlock block = lines->document()->findBlock(position);
    return {follower_->firstNumber() + static_cast<std::uint64_t>(block.blockNumber()),
            position - block.position()};
}

void ReviewWindow::findNext() {
    if (needle_.isEmpty()) {
        showFind();
        return;
    }
    // The document must hold the same lines as the text searched, or the start and the match would
    // be turned into the wrong blocks.
    refresh();
    const ReviewText::Position from = findStart(true);
    const auto match = transcript_.reviewText().findNext(
        needle_, from, matchCase_ ? Qt::CaseSensitive : Qt::CaseInsensitive);
    // A match before the start was reached by going round. If a line holds the only match at
    // column 4, the search from column 7 finds it again, and 4 < 7 reports that.
    showMatch(match, match && *match < from);
}

void ReviewWindow::findPrevious() {
    if (needle_.isEmpty()) {
        showFind();
        return;
    }
    refresh();
    const ReviewText::Position before = findStart(false);
    const auto match = transcript_.reviewText().findPrevious(
        needle_, before, matchCase_ ? Qt::CaseSensitive : Qt::CaseInsensitive);
    // The search looks for matches starting strictly before the start, so one at the start itself
    // also counts as going round.
    showMatch(match, match && *match >= before);
}

// Without a match the selection and the view stay as they are, and the next find starts from the
// same place. With one, the needle's length gives the selection's end, as a match lies within one
// line.
void ReviewWindow::showMatch(const std::optional<ReviewText::Position>& match, bool wrapped) {
    if (!match) {
        findResult->setText(QStringLiteral("\"%1\" was not found").arg(needle_));
        return;
    }
    findResult->setText(wrapped ? QStringLiteral("Went on from the other end") : QString());
    const QTextBlock block = lines->document()->findBlockByNumber(
        static_cast<int>(match->line - follower_->firstNumber()));
    QTextCursor cursor(lines->document());
    cursor.setPosition(block.position() + static_cast<int>(match->column));
    cursor.setPosition(cursor.position() + static_cast<int>(needle_.size()),
                       QTextCursor::KeepAnchor);
    lines->setTextCursor(cursor);
    lines->ensureCursorVisible();
    // Bringing the match into view may have moved the view off the end or onto it, so following is
    // worked out anew.
    following_ = following();
}

// Returning true keeps the key from the watched widget. Shift+End is left to the text box, where
// it can extend the selection.
bool ReviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == findField && enter) {
            shift ? findPrevious() : findNext();
            return true;
        }
        if (watched == lines && key->key() == Qt::Key_End && !shift) {
            goLive();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tavolin
