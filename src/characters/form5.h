#pragma once

#include <QDialog>
#include <QMessageBox>
#include <functional>

#include "characters/connect_flow.h"
#include "serial/line_sender.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavolin {

// "Connect to a Character...": the stored characters, and the login of the chosen one. Reads
// "[Characters]" afresh at each opening, and again while open when another window saves it; is
// discarded when it closes; its ConnectFlow does the work.
class Form5 : public QDialog {
    Q_OBJECT
public:
    Form5(SettingsStore& settings, LineSender& sender, const KeyPlaces& keyPlaces,
          QWidget* parent = nullptr);
    // Clears the passwords it held from memory.
    ~Form5() override;

    // Shows the dialog modally and loads the list.
    void start();

    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;  // names
    QLabel* Label2 = nullptr;
    QLineEdit* Combo2 = nullptr;      // the selected character's password, masked
    QPushButton* Command1 = nullptr;  // OK
    QPushButton* Command2 = nullptr;  // Cancel
    QPushButton* Command3 = nullptr;  // Add
    QPushButton* Command4 = nullptr;  // Delete
    QLabel* Label3 = nullptr;         // where the password key lives

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void reject() override;

private:
    static constexpr int MaxNoteLines = 8;

    void keyFound();
    void showKeyNote();
    void selectEntry(int index);
    // Shows the list read again, the name and password typed left as they are.
    void showReloadedList();
    void typed();
    // True when both a name and a password are typed; else tells the user so.
    bool loginFilled();

    void OkClicked();
    void addAnswered(bool yes);
    void connectAndClose(bool save);
    void AddClicked();
    void DeleteClicked();

    // Saves the list, protecting its passwords; `then` runs once the file is written or the
    // failure shown.
    void save(std::function<void()> then);
    void setBusy(bool busy);
    // Opens a message box over `parent` (this dialog when null) without waiting on it.
    QMessageBox* message(const QString& text, const QString& title, QMessageBox::Icon icon,
                         QMessageBox::StandardButtons buttons, QWidget* parent = nullptr);

    ConnectFlow flow_;
    QString keyFile_;  // as the key's note names it
    bool busy_ = false;
    bool closeWhenSaved_ = false;
};

}  // namespace tavolin
