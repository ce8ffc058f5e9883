/*
 * Shows the stored logins, lets the player pick, type, add or delete one, and passes each action
 * to its ConnectFlow. start() opens the window and loads the names, and keyFound() fills in the
 * first login once the key search ends; in between the controls are off except Cancel. The items
 * of Combo1 run in the order of the flow's list, so an index means the same entry in both, and
 * whatever changes one must change the other. Message boxes and saves do not block: what follows
 * them runs in callbacks, which read the boxes again.
 */
#include "characters/form5.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "serial/wipe.h"
#include "ui/accessibility.h"
#include "ui/fitted_text.h"
#include "ui/message_box.h"
#include "ui/twips.h"
#include "ui/typed_combo.h"
#include "ui/window_look.h"

namespace tavolin {

using namespace Qt::StringLiterals;

Form5::Form5(SettingsStore& settings, LineSender& sender, const KeyPlaces& keyPlaces,
             QWidget* parent)
    : QDialog(parent),
      flow_(settings, sender, keyPlaces),
      keyFile_(QDir::toNativeSeparators(keyPlaces.keyFile)) {
    setObjectName(u"Form5"_s);
    setWindowTitle(u"Connect to a Character..."_s);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Closing deletes the dialog, so it must be created with new, and its owner must not keep a
    // plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    useDialogFont(*this);

    Label1 = new QLabel(u"Character:"_s, this);
    Label1->setGeometry(twips(240, 120, 975, 255));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(u"Combo1"_s);
    Combo1->setGeometry(twips(240, 360, 2175, 300));
    // The list keeps file order and gains entries only through Add; a typed name that matches an
    // entry never picks that entry, so the typed password stays.
    makeTypedNameCombo(Combo1, u"Character"_s);
    Label2 = new QLabel(u"Password:"_s, this);
    Label2->setGeometry(twips(2520, 120, 975, 255));
    Combo2 = new QLineEdit(this);
    Combo2->setObjectName(u"Combo2"_s);
    Combo2->setGeometry(twips(2520, 360, 1935, 300));
    Combo2->setEchoMode(QLineEdit::Password);
    Combo2->setAccessibleName(u"Password"_s);
    Label1->setBuddy(Combo1);
    Label2->setBuddy(Combo2);

    Command1 = new QPushButton(u"&OK"_s, this);
    Command1->setGeometry(twips(1320, 840, 975, 375));
    Command1->setDefault(true);
    Command2 = new QPushButton(u"&Cancel"_s, this);
    Command2->setGeometry(twips(240, 840, 975, 375));
    Command3 = new QPushButton(u"&Add"_s, this);
    Command3->setGeometry(twips(2400, 840, 975, 375));
    Command3->setEnabled(false);
    Command4 = new QPushButton(u"&Delete"_s, this);
    Command4->setGeometry(twips(3480, 840, 975, 375));
    // Enter presses the button that has the focus (a dialog's buttons are auto-default), and the
    // default button while none has it.
    Command1->setObjectName(u"Command1"_s);
    Command2->setObjectName(u"Command2"_s);
    Command3->setObjectName(u"Command3"_s);
    Command4->setObjectName(u"Command4"_s);

    // A note below the buttons tells where the password key lives.
    Label3 = new QLabel(this);
    Label3->setObjectName(u"Label3"_s);
    Label3->setTextFormat(Qt::PlainText);
    Label3->setGeometry(twips(240, 1320, 4215, 600));
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    setTabOrder(Combo1, Combo2);
    setTabOrder(Combo2, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);
    setTabOrder(Command3, Command4);

    setGeometry(QRect(screenPlace(1095, 1830), QSize(pixels(4695), pixels(1995))));
    setFixedSize(size());

    // A key may pass both the combo box and its line edit; counting it twice does no harm, since
    // the flow reports only the first typing.
    for (QObject* box : std::initializer_list<QObject*>{Combo1, Combo1->lineEdit(), Combo2}) {
        box->installEventFilter(this);
    }
    // Editing the name leaves no entry of the list chosen.
    connect(Combo1->lineEdit(), &QLineEdit::textEdited, this, [this] { flow_.select(-1); });
    connect(Combo1, &QComboBox::activated, this, &Form5::selectEntry);
    connect(Command1, &QPushButton::clicked, this, &Form5::OkClicked);
    connect(Command2, &QPushButton::clicked, this, &Form5::reject);
    connect(Command3, &QPushButton::clicked, this, &Form5::AddClicked);
    connect(Command4, &QPushButton::clicked, this, &Form5::DeleteClicked);
    connect(&flow_, &ConnectFlow::listReloaded, this, &Form5::showReloadedList);
}

Form5::~Form5() {
    // The password box's text goes with the box, and the list's with the flow.
    wipeShared(Combo2->text());
}

void Form5::start() {
    // open() returns at once, so the loading below goes on with the window already shown, and a
    // warning has it as its parent.
    open();
    if (const QString problem = flow_.load(); !problem.isEmpty()) {
        message(problem, u"FILE ERROR"_s, QMessageBox::Warning, QMessageBox::Ok);
    }
    Combo1->addItems(flow_.list().names());
    // Filling an empty combo box makes its first item current; the choice is taken back until the
    // passwords can be shown with the names.
    Combo1->setCurrentIndex(-1);
    Combo1->clearEditText();
    // The passwords are known once the key is; until then only Cancel works.
    setBusy(true);
    showKeyNote();
    // Comes after setBusy(true), because a key found at once calls keyFound() inside this call,
    // and its setBusy(false) must be the last word.
    flow_.findKey([this] { keyFound(); });
}

void Form5::keyFound() {
    // The passwords are opened before selectEntry() below copies one into the password box.
    const QString warnings = flow_.openPasswords();
    setBusy(false);
    showKeyNote();
    if (flow_.list().size() > 0) {
        selectEntry(0);
    }
    // Only after setBusy(false), as a disabled control takes no focus.
    Combo1->setFocus();
    if (!warnings.isEmpty()) {
        message(warnings, u"Passwords"_s, QMessageBox::Warning, QMessageBox::Ok);
    }
}

void Form5::showKeyNote() {
    // The note grows the dialog rather than lose its end, up to a few lines; the key's path keeps
    // a line of its own.
    const QString note = flow_.keys().note();
    const QFontMetrics metrics(Label3->font());
    // Fitted here only to count its lines: two line breaks make 3 lines, which at a spacing of 16
    // need 48 pixels. The label never gets lower than its first height.
    const QString fitted = fitText(note, metrics, Label3->width(), MaxNoteLines, {keyFile_});
    const int lines = static_cast<int>(fitted.count(u'\n')) + 1;
    Label3->resize(Label3->width(), std::max(pixels(600), lines * metrics.lineSpacing()));
    // bottom() is the last row inside the label, hence the 1: a top of 88 and a height of 48 give
    // 135, and the space below starts at 136.
    setFixedHeight(Label3->geometry().bottom() + 1 + pixels(75));
    showFitted(Label3, note, {keyFile_});
    // The secret store's own words are for those who look for them.
    if (const QString detail = flow_.keys().noteDetail(); !detail.isEmpty()) {
        Label3->setToolTip(note + u"\n\n"_s + detail);
        Label3->setAccessibleDescription(note + u"\n\n"_s + detail);
    }
}

void Form5::selectEntry(int index) {
    flow_.select(index);
    Combo1->setCurrentIndex(index);
    const CharacterList& list = flow_.list();
    // An index of -1, as after the last entry is deleted, empties both boxes.
    const bool chosen = index >= 0 && index < list.size();
    Combo1->setEditText(chosen ? list.at(index).name : QString());
    Combo2->setText(chosen ? list.at(index).password : QString());
}

void Form5::showReloadedList() {
    // Kept first, for clear() and setCurrentIndex() both replace the text in the box.
    const QString name = Combo1->currentText();
    Combo1->clear();
    Combo1->addItems(flow_.list().names());
    Combo1->setCurrentIndex(flow_.selected());
    Combo1->setEditText(name);
}

bool Form5::eventFilter(QObject* watched, QEvent* event) {
    // A key that gives a character (Backspace and control keys included) counts as typing; Tab,
    // Enter and Escape move on, press OK or close instead.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool moves = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
                           key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                           key->key() == Qt::Key_Escape;
        // Arrow keys and a lone Shift give no text and so do not count.
        if (!moves && !key->text().isEmpty()) {
            typed();
        }
    } else if (event->type() == QEvent::InputMethod &&
               !static_cast<QInputMethodEvent*>(event)->commitString().isEmpty()) {
        // Text still being composed does not count until the input method commits it.
        typed();
    }
    return QDialog::eventFilter(watched, event);
}

void Form5::typed() {
    if (flow_.typed()) {
        // While busy the button stays off; setBusy(false) turns it on later, since the flow
        // remembers the typing.
        Command3->setEnabled(!busy_);
    }
}

bool Form5::loginFilled() {
    const QString problem = ConnectFlow::loginProblem(Combo1->currentText(), Combo2->text());
    if (!problem.isEmpty()) {
        message(problem, u"ERROR"_s, QMessageBox::Warning, QMessageBox::Ok);
        return false;
    }
    return true;
}

// ---- OK ----

void Form5::OkClicked() {
    if (!loginFilled()) {
        return;
    }
    const QString name = Combo1->currentText();
    const QString password = Combo2->text();
    // Nothing was typed since the list was read or an entry added, so there is nothing to offer
    // for storing.
    if (!flow_.entryChanged()) {
        connectAndClose(false);
        return;
    }
    const QChar mask(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, Combo2));
    QMessageBox* question =
        message(ConnectFlow::addQuestion(name, password, mask), u"Add Name/PW"_s,
                QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No);
    // The box does not block, so the answer arrives here later; closing it without pressing Yes
    // counts as No.
    connect(question, &QMessageBox::finished, this, [this, question] {
        addAnswered(question->clickedButton() == question->button(QMessageBox::Yes));
    });
}

void Form5::addAnswered(bool yes) {
    // No sends nothing and leaves the dialog open.
    if (!yes) {
        return;
    }
    const QString problem = characterNameProblem(Combo1->currentText());
    if (problem.isEmpty()) {
        // The entry joins the list before the connect line is sent, so it is saved even when no
        // call is up.
        flow_.append(Combo1->currentText(), Combo2->text());
        Combo1->addItem(Combo1->currentText());
        connectAndClose(true);
        return;
    }
    // The name cannot be stored, yet the user may still log in with it.
    QMessageBox* question = message(problem + u"\nConnect without storing it?"_s, u"ERROR"_s,
                                    QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
    connect(question, &QMessageBox::finished, this, [this, question] {
        if (question->clickedButton() == question->button(QMessageBox::Yes)) {
            connectAndClose(false);
        }
    });
}

void Form5::connectAndClose(bool saveList) {
    // A line that was not sent is reported, but the dialog still saves and closes; the warning
    // therefore hangs on the parent window, as a child of this dialog would go with it.
    if (const QString problem = flow_.sendConnect(Combo1->currentText(), Combo2->text());
        !problem.isEmpty()) {
        message(problem, u"Connect"_s, QMessageBox::Warning, QMessageBox::Ok,
                parentWidget() ? parentWidget() : this);
    }
    if (!saveList) {
        accept();
        return;
    }
    // The dialog stays until the save has ended, well or not, and only then accepts.
    save([this] { accept(); });
}

// ---- Add and Delete ----

void Form5::AddClicked() {
    if (!loginFilled()) {
        return;
    }
    const QString name = Combo1->currentText();
    const QString password = Combo2->text();
    // Checked before flow_.add(), which expects a name that can be stored.
    if (const QString problem = characterNameProblem(name); !problem.isEmpty()) {
        message(problem, u"ERROR"_s, QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    flow_.add(name, password);
    Combo1->addItem(name);
    selectEntry(flow_.selected());
    // flow_.add() has reset the typed mark, so Add waits for the next typing.
    Command3->setEnabled(false);
    save(nullptr);
}

void Form5::DeleteClicked() {
    // Read first, because removeSelected() moves the choice: with three entries and the first
    // chosen, 0 is removed and the flow then points to 1.
    const int removed = flow_.selected();
    // Once the name has been edited no entry is chosen, and nothing is deleted.
    if (!flow_.removeSelected()) {
        return;
    }
    Combo1->removeItem(removed);
    selectEntry(flow_.selected());
    save(nullptr);
}

// ---- Saving ----

void Form5::save(std::function<void()> then) {
    auto saved = [this, then](const QString& problem) {
        setBusy(false);
        showKeyNote();
        if (!problem.isEmpty()) {
            // Over the main window: the dialog may be closing.
            message(problem, QString(), QMessageBox::Warning, QMessageBox::Ok,
                    parentWidget() ? parentWidget() : this);
        }
        // `then` comes first: after OK it closes the dialog anyway. Add and Delete pass none, so
        // the dialog stays open unless Cancel was pressed during the save.
        if (then) {
            then();
        } else if (closeWhenSaved_) {
            QDialog::reject();
        }
    };
    // Set before the save starts, since `saved` may run inside flow_.save() and turns it off
    // again. Without a key to wait for, the save ends within that call and the controls need not
    // be disabled.
    if (flow_.saveNeedsKey()) {
        setBusy(true);
    }
    flow_.save(saved);
}

void Form5::reject() {
    // What Add or Delete saves stays saved: a save under way finishes first.
    if (flow_.saving()) {
        closeWhenSaved_ = true;
        return;
    }
    QDialog::reject();
}

void Form5::setBusy(bool busy) {
    busy_ = busy;
    // Command2 is left out so that Cancel works while the key is awaited, and Command3 also
    // depends on typing.
    for (QWidget* control : std::initializer_list<QWidget*>{Combo1, Combo2, Command1, Command4}) {
        control->setEnabled(!busy);
    }
    Command3->setEnabled(!busy && flow_.entryChanged());
}

QMessageBox* Form5::message(const QString& text, const QString& title, QMessageBox::Icon icon,
                            QMessageBox::StandardButtons buttons, QWidget* parent) {
    // The box is returned already open; a caller that needs the answer connects to its finished
    // signal.
    return openMessageBox(icon, title, text, buttons, parent ? parent : this);
}

}  // namespace tavolin
