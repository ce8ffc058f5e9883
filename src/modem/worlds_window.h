#pragma once

#include <QDialog>
#include <functional>

#include "modem/phonebook_editor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tavolin {

// Add and Edit's dialog: one world's fields. OK hands them to `check`, which says why they
// cannot be stored (shown, and the dialog stays) or nothing (the dialog closes).
class WorldDialog : public QDialog {
    Q_OBJECT
public:
    using Check = std::function<QString(const World&)>;
    WorldDialog(const World& world, Check check, QWidget* parent = nullptr);

    // The world as the fields say.
    World world() const;

    QLineEdit* Text1 = nullptr;       // name
    QLineEdit* Text2 = nullptr;       // number
    QLineEdit* Text3 = nullptr;       // address
    QCheckBox* Check1 = nullptr;      // TLS
    QLineEdit* Text4 = nullptr;       // character
    QCheckBox* Check2 = nullptr;      // Reconnect
    QCheckBox* Check3 = nullptr;      // set up after the log-in
    QComboBox* Combo1 = nullptr;      // charset
    QLabel* Label1 = nullptr;         // what is wrong
    QPushButton* Command1 = nullptr;  // OK
    QPushButton* Command2 = nullptr;  // Cancel

private:
    void accepted();

    Check check_;
};

// Game > Worlds: the phonebook's worlds, with Add, Edit, Remove and Dial. Its editor reads them
// from `store` and saves them there; Dial asks whoever opened the window to dial the world's
// number.
class WorldsWindow : public QDialog {
    Q_OBJECT
public:
    explicit WorldsWindow(SettingsStore& store, QWidget* parent = nullptr);

    const PhonebookEditor& editor() const { return editor_; }

    QTableWidget* Grid1 = nullptr;    // the worlds
    QPushButton* Command1 = nullptr;  // Add
    QPushButton* Command2 = nullptr;  // Edit
    QPushButton* Command3 = nullptr;  // Remove
    QPushButton* Command4 = nullptr;  // Dial
    QPushButton* Command5 = nullptr;  // Close
    QLabel* Label1 = nullptr;         // why the last change was not saved

signals:
    void dialRequested(const QString& number);
    // A change of the player's was saved in the settings file.
    void worldsSaved();

private:
    void showWorlds(int current);
    void rowChosen();
    // The world of the chosen row; null for none.
    const World* chosen() const;
    // The row of the world numbered `number`; -1 for none.
    int rowOf(const QString& number) const;
    void add();
    void edit();
    void remove();
    void dial();
    void showSaved(const QString& failure, int row);

    PhonebookEditor editor_;
};

}  // namespace tavolin
