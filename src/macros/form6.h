#pragma once

#include <QDialog>
#include <QMessageBox>

class QComboBox;
class QLabel;
class QPushButton;

namespace tavolin {

class MacroKeys;
class MacroRecorder;

// "User Macros": choose a key, record its macro, edit it or rename the key. Modeless; discarded
// when it closes.
class Form6 : public QDialog {
    Q_OBJECT
public:
    // `keys` holds the key names, which Change Key renames; `editor` is the "[Programs]" Editor=
    // program (empty: the desktop's default for text files).
    Form6(MacroKeys& keys, MacroRecorder& recorder, QString programPath, QString editor,
          QWidget* parent = nullptr);

    // Shows the dialog with the recorded key, or the first, chosen.
    void start();

    int SelectedKey() const { return SelectedKey_; }
    QString MacroFile() const { return MacroFile_; }

    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;      // key names
    QPushButton* Command1 = nullptr;  // Edit
    QPushButton* Command2 = nullptr;  // Record / Stop
    QPushButton* Command3 = nullptr;  // Change Key
    QPushButton* Command4 = nullptr;  // QUIT

private:
    // A key of the list is chosen, with Edit and Record for it; or a new name for it is being
    // typed, with Change Key.
    enum class Mode { ChoosingKey, NamingKey };

    void setMode(Mode mode);
    // Enables the buttons the mode offers.
    void showMode();
    void selectKey(int index);
    void nameTyped();
    void showRecordCaption();
    void makeDefault(QPushButton* button);

    void EditClicked();
    void RecordClicked();
    void startRecording();
    void ChangeKeyClicked();

    QMessageBox* message(const QString& text, const QString& title, QMessageBox::Icon icon,
                         QMessageBox::StandardButtons buttons);

    MacroKeys& keys_;
    MacroRecorder& recorder_;
    QString programPath_;
    QString editor_;
    int SelectedKey_ = -1;
    QString MacroFile_;
    Mode mode_ = Mode::ChoosingKey;
};

}  // namespace tavolin
