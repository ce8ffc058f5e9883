#pragma once

#include <QDialog>

#include "highlights/highlights.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tavolin {

// Edit > Highlights: the list of words and patterns, each with its colour and whether it
// notifies. It works on its own copy of the list; OK hands the list on (highlights()), and
// the session saves it.
class HighlightsDialog : public QDialog {
    Q_OBJECT
public:
    // `problems` are the file's entries that were skipped, shown until the list is changed.
    HighlightsDialog(Highlights highlights, const QStringList& problems, QWidget* parent = nullptr);

    const Highlights& highlights() const { return highlights_; }

    QListWidget* List1 = nullptr;     // the highlights
    QLineEdit* Text1 = nullptr;       // pattern
    QComboBox* Combo1 = nullptr;      // colour
    QCheckBox* Check1 = nullptr;      // notify
    QPushButton* Command1 = nullptr;  // OK
    QPushButton* Command2 = nullptr;  // Cancel
    QPushButton* Command3 = nullptr;  // Add
    QPushButton* Command4 = nullptr;  // Delete
    QPushButton* Command5 = nullptr;  // Change
    QLabel* Label1 = nullptr;         // what is wrong

private:
    void showList(int current);
    void rowChosen(int row);
    // The fields as a highlight beside `others`; nullopt, with the problem told, when the
    // pattern is unusable or would make the highlights too large together.
    std::optional<Highlight> fieldsHighlight(const Highlights& others);
    void add();
    void change();
    void remove();

    Highlights highlights_;
    int chosen_ = -1;  // the row chosen in the list
};

}  // namespace tavolin
