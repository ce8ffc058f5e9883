/*
 * Lets the player edit a copy of the highlights, which stays in memory until the caller reads it
 * back. Add, Change and Delete alter that list first and then rebuild the rows from it, so row
 * numbers and list indexes agree. Choosing a row copies its highlight into the fields; what the
 * fields hold reaches the list only through Add or Change, after patternProblem accepts it beside
 * the other highlights.
 */
#include "highlights/highlights_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

// A colour number outside the names gives an empty name here, since value() checks the index.
QString rowText(const Highlight& highlight) {
    return highlight.pattern + u"  \u2014  "_s + highlightColourNames().value(highlight.colour) +
           (highlight.notify ? u", notify"_s : QString());
}

}  // namespace

HighlightsDialog::HighlightsDialog(Highlights highlights, const QStringList& problems,
                                   QWidget* parent)
    : QDialog(parent), highlights_(std::move(highlights)) {
    setObjectName(u"HighlightsDialog"_s);
    setWindowTitle(u"Highlights"_s);
    setModal(true);

    List1 = new QListWidget(this);
    List1->setObjectName(u"List1"_s);
    auto* patternLabel = new QLabel(u"&Word or /pattern/:"_s, this);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(u"Text1"_s);
    Text1->setMaxLength(static_cast<int>(highlight_limits::MaxPatternLength));
    patternLabel->setBuddy(Text1);
    auto* colourLabel = new QLabel(u"C&olour:"_s, this);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(u"Combo1"_s);
    Combo1->addItems(highlightColourNames());
    // The names are added in colour order, so a combo index is the colour number itself; 1 is
    // "red", the colour a new Highlight starts with.
    Combo1->setCurrentIndex(1);
    colourLabel->setBuddy(Combo1);
    Check1 = new QCheckBox(u"&Notify when the window is in the background"_s, this);
    Check1->setObjectName(u"Check1"_s);
    Label1 = new QLabel(this);
    Label1->setObjectName(u"Label1"_s);
    Label1->setWordWrap(true);
    // Problems quote the player's own entries, so anything in them that looks like markup must
    // show as typed.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setText(problems.join(u'\n'));

    Command3 = new QPushButton(u"&Add"_s, this);
    Command3->setObjectName(u"Command3"_s);
    Command5 = new QPushButton(u"C&hange"_s, this);
    Command5->setObjectName(u"Command5"_s);
    Command4 = new QPushButton(u"&Delete"_s, this);
    Command4->setObjectName(u"Command4"_s);
    Command1 = new QPushButton(u"OK"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setDefault(true);
    Command2 = new QPushButton(u"Cancel"_s, this);
    Command2->setObjectName(u"Command2"_s);

    auto* grid = new QGridLayout(this);
    grid->addWidget(List1, 0, 0, 1, 4);
    grid->addWidget(patternLabel, 1, 0);
    grid->addWidget(Text1, 1, 1, 1, 3);
    grid->addWidget(colourLabel, 2, 0);
    grid->addWidget(Combo1, 2, 1);
    grid->addWidget(Check1, 3, 0, 1, 4);
    grid->addWidget(Label1, 4, 0, 1, 4);
    auto* editing = new QHBoxLayout;
    editing->addWidget(Command3);
    editing->addWidget(Command5);
    editing->addWidget(Command4);
    editing->addStretch();
    editing->addWidget(Command1);
    editing->addWidget(Command2);
    grid->addLayout(editing, 5, 0, 1, 4);

    connect(List1, &QListWidget::currentRowChanged, this, &HighlightsDialog::rowChosen);
    connect(Command3, &QPushButton::clicked, this, &HighlightsDialog::add);
    connect(Command5, &QPushButton::clicked, this, &HighlightsDialog::change);
    connect(Command4, &QPushButton::clicked, this, &HighlightsDialog::remove);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    showList(-1);
    Text1->setFocus();
}

void HighlightsDialog::showList(int current) {
    // Clearing the list and setting its row would otherwise call rowChosen, which would overwrite
    // the fields from the chosen row. With the signal held back, the chosen row and the buttons
    // are set by hand below.
    const QSignalBlocker quiet(List1);
    List1->clear();
    for (const Highlight& highlight : highlights_) {
        List1->addItem(rowText(highlight));
    }
    List1->setCurrentRow(current);
    chosen_ = current;
    Command5->setEnabled(current >= 0);
    Command4->setEnabled(current >= 0);
}

void HighlightsDialog::rowChosen(int row) {
    chosen_ = row;
    Command5->setEnabled(row >= 0);
    Command4->setEnabled(row >= 0);
    // With no row current the row is -1, and the fields keep what they hold.
    if (row < 0 || row >= highlights_.size()) {
        return;
    }
    const Highlight& chosen = highlights_.at(row);
    Text1->setText(chosen.pattern);
    Combo1->setCurrentIndex(chosen.colour);
    Check1->setChecked(chosen.notify);
}

// Leaves the list alone: the caller stores the result, and on a problem the fields stay as typed
// to be corrected.
std::optional<Highlight> HighlightsDialog::fieldsHighlight(const Highlights& others) {
    Highlight highlight{Text1->text(), Combo1->currentIndex(), Check1->isChecked()};
    if (const QString problem = patternProblem(highlight.pattern, others); !problem.isEmpty()) {
        Label1->setText(problem);
        Text1->setFocus();
        return std::nullopt;
    }
    Label1->clear();
    return highlight;
}

void HighlightsDialog::add() {
    if (const std::optional<Highlight> highlight = fieldsHighlight(highlights_)) {
        // A new highlight goes last, so where a line holds several, the earlier ones decide its
        // colour.
        highlights_ << *highlight;
        // The field is emptied for the next one, which no row stands for yet; the colour and
        // the notify box stay for it.
        showList(-1);
        // No row is current after the rebuild, so the new last row has to be brought into view
        // explicitly.
        List1->scrollToBottom();
        Text1->clear();
        Text1->setFocus();
    }
}

void HighlightsDialog::change() {
    const int row = chosen_;
    if (row < 0 || row >= highlights_.size()) {
        return;
    }
    Highlights others = highlights_;
    // The old form must not count against its replacement: with six expressions listed, changing
    // one is checked beside five, where six would refuse it as one too many.
    others.removeAt(row);
    if (const std::optional<Highlight> highlight = fieldsHighlight(others)) {
        highlights_[row] = *highlight;
        showList(row);
    }
}

void HighlightsDialog::remove() {
    const int row = chosen_;
    if (row < 0 || row >= highlights_.size()) {
        return;
    }
    highlights_.removeAt(row);
    Label1->clear();
    // The row that moves up is chosen, or the new last one: deleting row 2 of three gives min(2,
    // 1) = 1. Deleting the only row gives -1, which disables Change and Delete.
    showList(std::min(row, static_cast<int>(highlights_.size()) - 1));
}

}  // namespace tavolin
