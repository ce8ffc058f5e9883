/*
 * Runs the macro window, where the user picks a key, edits or records its macro file, or gives the
 * key another name. The window has two modes: choosing a key enables Edit and Record, while typing
 * in the name box enables Change Key instead. selectKey ties the parts together by setting the
 * name shown, SelectedKey_ and MacroFile_, on which the button handlers then act. start() must
 * follow construction, since it fills the list, selects the first key and shows the window.
 */
#include "macros/form6.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include "macros/macro_file.h"
#include "macros/macro_keys.h"
#include "macros/macro_recorder.h"
#include "settings/settings_file.h"
#include "ui/accessibility.h"
#include "ui/message_box.h"
#include "ui/twips.h"
#include "ui/typed_combo.h"
#include "ui/window_look.h"

namespace tavolin {

using namespace Qt::StringLiterals;

// Builds the window but leaves the key list empty and the window hidden. The key table and the
// recorder are held by reference, so they have to outlive it.
Form6::Form6(MacroKeys& keys, MacroRecorder& recorder, QString programPath, QString editor,
             QWidget* parent)
    : QDialog(parent),
      keys_(keys),
      recorder_(recorder),
      programPath_(std::move(programPath)),
      editor_(std::move(editor)) {
    setObjectName(u"Form6"_s);
    setWindowTitle(u"User Macros"_s);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    useDialogFont(*this);
    useGreyBackground(*this);

    Label1 = new QLabel(u"Key Name:"_s, this);
    Label1->move(pixels(120), pixels(15));
    Label1->adjustSize();
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(u"Combo1"_s);
    Combo1->setGeometry(twips(120, 240, 1455, 300));
    // A typed name that matches a key never picks that key, so Enter presses Change Key.
    makeTypedNameCombo(Combo1, u"Key Name"_s);
    Label1->setBuddy(Combo1);
    QPalette white = Combo1->palette();
    white.setColor(QPalette::Base, Qt::white);
    Combo1->setPalette(white);

    Command1 = new QPushButton(u"&Edit"_s, this);
    Command1->setGeometry(twips(1680, 240, 1215, 375));
    Command2 = new QPushButton(u"&Record"_s, this);
    Command2->setGeometry(twips(1680, 720, 1215, 375));
    Command3 = new QPushButton(u"&Change Key"_s, this);
    Command3->setGeometry(twips(1680, 1200, 1215, 375));
    Command4 = new QPushButton(u"&QUIT"_s, this);
    Command4->setGeometry(twips(1680, 1680, 1215, 375));
    // Enter presses the button that has the focus (a dialog's buttons are auto-default), and the
    // default button while none has it.
    Command1->setObjectName(u"Command1"_s);
    Command2->setObjectName(u"Command2"_s);
    Command3->setObjectName(u"Command3"_s);
    Command4->setObjectName(u"Command4"_s);

    setTabOrder(Combo1, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);

    setGeometry(QRect(screenPlace(1845, 1890), QSize(pixels(3015), pixels(2220))));
    // Freezes the size that setGeometry() has just given, so the order of these two calls matters.
    setFixedSize(size());

    // activated() reports the user's choices only, so selectKey can set the current index without
    // being called again.
    connect(Combo1, &QComboBox::activated, this, &Form6::selectKey);
    // textEdited(), unlike textChanged(), is silent when the program sets the text. Otherwise
    // selectKey would switch the window to naming mode each time it shows a name.
    connect(Combo1->lineEdit(), &QLineEdit::textEdited, this, &Form6::nameTyped);
    connect(Command1, &QPushButton::clicked, this, &Form6::EditClicked);
    connect(Command2, &QPushButton::clicked, this, &Form6::RecordClicked);
    connect(Command3, &QPushButton::clicked, this, &Form6::ChangeKeyClicked);
    connect(Command4, &QPushButton::clicked, this, &Form6::reject);
    // A recording that ends on its own (a failed write) shows at once.
    connect(&recorder_, &MacroRecorder::recordingChanged, this, &Form6::showRecordCaption);
    // The key number serves as the row in the list, so the entries must stay in the order of the
    // key table.
    connect(&keys_, &MacroKeys::nameChanged, this,
            [this](int key, const QString& name) { Combo1->setItemText(key, name); });
}

// Meant to be called once per window, because the names are added to the list without clearing it.
void Form6::start() {
    SelectedKey_ = -1;
    // Called directly, because setMode returns early when the mode is unchanged and the buttons
    // would then keep the state they were built with. The default button is set below for the same
    // reason.
    showMode();
    Combo1->addItems(keys_.names());
    showRecordCaption();
    makeDefault(Command2);
    // During a recording its own key is selected, so the window opens on the macro that Stop would
    // end.
    selectKey(recorder_.isRecording() ? recorder_.RecordingKey() : 0);
    show();
    Combo1->setFocus();
}

void Form6::selectKey(int index) {
    Combo1->setCurrentIndex(index);
    // Setting the index that is already current does not restore text the user has edited, so the
    // text is set as well.
    Combo1->setEditText(Combo1->itemText(index));
    // Looked up again at each selection, so Edit and Record work on the file of the key now shown.
    MacroFile_ = findMacroFile(programPath_, index);
    SelectedKey_ = index;
    setMode(Mode::ChoosingKey);
}

void Form6::nameTyped() {
    // The list has no chosen entry while the name is being edited.
    setMode(Mode::NamingKey);
}

// Keeps the enabled buttons and the default button in step with the mode. The early return spares
// this work on each further letter typed.
void Form6::setMode(Mode mode) {
    if (mode == mode_) {
        return;
    }
    mode_ = mode;
    showMode();
    makeDefault(mode == Mode::NamingKey ? Command3 : Command2);
}

// Edit and Record are off while a name is being typed, and Change Key is off otherwise, so one
// click cannot mean both the old key and the new name.
void Form6::showMode() {
    const bool naming = mode_ == Mode::NamingKey;
    Command3->setEnabled(naming);
    Command1->setEnabled(!naming);
    Command2->setEnabled(!naming);
}

void Form6::showRecordCaption() {
    Command2->setText(recorder_.isRecording() ? u"&Stop"_s : u"&Record"_s);
}

// Clears the other three as well, so that a single button is left to answer Enter.
void Form6::makeDefault(QPushButton* button) {
    for (QPushButton* other : {Command1, Command2, Command3, Command4}) {
        other->setDefault(other == button);
    }
}

// ---- Edit ----

void Form6::EditClicked() {
    // The file goes to the editor as one argument, with no shell to read it.
    const QString file = QFileInfo(MacroFile_).absoluteFilePath();
    // Without a configured editor the desktop chooses the program. Either way the result tells
    // only whether something was started, not whether the file was opened in it.
    const bool started = editor_.isEmpty() ? QDesktopServices::openUrl(QUrl::fromLocalFile(file))
                                           : QProcess::startDetached(editor_, {file});
    if (started) {
        return;
    }
    const QString shown = QDir::toNativeSeparators(file);
    // Both values go into one arg() call, which fills the places in a single pass; a "%2" inside a
    // file path is therefore not taken for a place to fill.
    const QString text =
        editor_.isEmpty()
            ? u"No text editor could be started for %1.\nName one as Editor= in the [Programs] "
              u"section of %2."_s.arg(shown, QLatin1String(SettingsFile::FileName))
            : u"The editor %1 (Editor= in the [Programs] section of %2) could not be started "
              u"for %3."_s.arg(QDir::toNativeSeparators(editor_),
                               QLatin1String(SettingsFile::FileName), shown);
    message(text, QString(), QMessageBox::Warning, QMessageBox::Ok);
}

// ---- Record and Stop ----

void Form6::RecordClicked() {
    // The same button stops a running recording, whichever key is selected at the time.
    if (recorder_.isRecording()) {
        recorder_.stop();
        showRecordCaption();
        return;
    }
    if (!FileExists(MacroFile_)) {
        startRecording();
        return;
    }
    QMessageBox* question =
        message(MacroFile_ + u" already exists\nOverwrite this file?"_s, QString(),
                QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel);
    // The connection is made after the box has been handed back, so this relies on message()
    // returning before the question is answered.
    connect(question, &QMessageBox::finished, this, [this, question] {
        // Recording starts on OK alone; any other way out of the question leaves the existing file
        // untouched.
        if (question->clickedButton() == question->button(QMessageBox::Ok)) {
            startRecording();
        }
    });
}

void Form6::startRecording() {
    // An empty string from the recorder means success. On a failure the window stays open with the
    // same key selected, so the user can try again.
    if (const QString problem = recorder_.start(SelectedKey_, MacroFile_); !problem.isEmpty()) {
        message(u"Error opening file "_s + MacroFile_ + u'\n' + problem, u"FILE ERROR"_s,
                QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    // The commands are typed in the main window.
    close();
}

// ---- Change Key ----

void Form6::ChangeKeyClicked() {
    // SelectedKey_ is negative until start() has selected a key, and a name counts only after the
    // user has edited it.
    if (SelectedKey_ < 0 || mode_ != Mode::NamingKey) {
        return;
    }
    const QString name = Combo1->currentText();
    // A name that fails this check leaves the typed text and the naming mode alone, so it can be
    // corrected in place.
    if (const QString problem = MacroKeys::nameProblem(name); !problem.isEmpty()) {
        message(problem, u"ERROR"_s, QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    // The key is taken from SelectedKey_, which typing does not change, and not from the list's
    // current entry.
    const QString problem = keys_.rename(SelectedKey_, name);
    // Done whether or not the rename succeeded: the box goes back to the name in the list, the
    // macro file is looked up again and the window leaves naming mode. The problem, if there is
    // one, is shown after that.
    selectKey(SelectedKey_);
    showRecordCaption();
    if (!problem.isEmpty()) {
        message(problem, QString(), QMessageBox::Warning, QMessageBox::Ok);
    }
}

QMessageBox* Form6::message(const QString& text, const QString& title, QMessageBox::Icon icon,
                            QMessageBox::StandardButtons buttons) {
    return openMessageBox(icon, title, text, buttons, this);
}

}  // namespace tavolin
