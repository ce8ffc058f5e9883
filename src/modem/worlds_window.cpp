/*
 * Shows the phonebook as a table and lets the player add, edit, remove or dial a world, with a
 * second dialog for the fields of one world. A table row and the index in the editor's list are
 * the same number, so the table is filled anew after the list is reloaded. The dialogs open
 * without blocking: their results arrive in lambdas, which call the editor and pass its answer to
 * showSaved(). Pointers into the editor's list do not survive a reload, so the lambdas hold on to
 * the world's number instead.
 */
#include "modem/worlds_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include "settings/settings_store.h"
#include "ui/message_box.h"

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

constexpr auto TlsPrefix = "tls:";

// The buddy makes the label's "&" shortcut move the focus to the field.
QLabel* fieldLabel(const QString& text, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    return label;
}

QLineEdit* lineField(const QString& objectName, const QString& name, const QString& text,
                     QWidget* parent) {
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(objectName);
    field->setAccessibleName(name);
    return field;
}

QPushButton* button(const QString& objectName, const QString& caption, const QString& name,
                    QWidget* parent) {
    auto* made = new QPushButton(caption, parent);
    made->setObjectName(objectName);
    made->setAccessibleName(name);
    return made;
}

// Off gives an empty cell, so that only the worlds with the option on stand out in the column.
QString yes(bool on) {
    return on ? u"Yes"_s : QString();
}

}  // namespace

// A world without a number means a new one: it sets the title, and the focus starts on the name
// instead of the address.
WorldDialog::WorldDialog(const World& world, Check check, QWidget* parent)
    : QDialog(parent), check_(std::move(check)) {
    setObjectName(u"WorldDialog"_s);
    setWindowTitle(world.entry.number.isEmpty() ? u"Add World"_s : u"Edit World"_s);
    setModal(true);
    const PhonebookEntry& entry = world.entry;
    const bool tls = entry.address.startsWith(QLatin1String(TlsPrefix), Qt::CaseInsensitive);

    Text1 = lineField(u"Text1"_s, u"Name"_s, entry.name, this);
    Text2 = lineField(u"Text2"_s, u"Number"_s, entry.number, this);
    // The prefix moves from the text to the checkbox: "tls:example.org:23" shows as
    // "example.org:23" with TLS checked. The 4 is the length of TlsPrefix and must change with it.
    Text3 = lineField(u"Text3"_s, u"Address"_s,
                      tls ? entry.address.sliced(qsizetype(4)) : entry.address, this);
    Text3->setPlaceholderText(u"host:port"_s);
    Check1 = new QCheckBox(u"&TLS"_s, this);
    Check1->setObjectName(u"Check1"_s);
    Check1->setAccessibleName(u"TLS"_s);
    Check1->setChecked(tls);
    Text4 = lineField(u"Text4"_s, u"Character"_s, entry.character, this);
    Check2 = new QCheckBox(u"&Reconnect when the server ends the call"_s, this);
    Check2->setObjectName(u"Check2"_s);
    Check2->setAccessibleName(u"Reconnect"_s);
    Check2->setChecked(entry.reconnect);
    Check3 = new QCheckBox(u"&Initialize after the log-in"_s, this);
    Check3->setObjectName(u"Check3"_s);
    Check3->setAccessibleName(u"Initialize after the log-in"_s);
    Check3->setChecked(entry.initialize);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(u"Combo1"_s);
    Combo1->setAccessibleName(u"Charset"_s);
    Combo1->addItems({QString(), u"utf-8"_s, u"windows-1252"_s});
    // A charset that is not among the fixed choices becomes one more item, so that opening a world
    // and pressing OK does not lose it. The search heeds case, so "UTF-8" is added beside "utf-8".
    if (Combo1->findText(world.charset) < 0) {
        Combo1->addItem(world.charset);
    }
    Combo1->setCurrentIndex(Combo1->findText(world.charset));
    Label1 = new QLabel(this);
    Label1->setObjectName(u"Label1"_s);
    Label1->setAccessibleName(u"Problem"_s);
    Label1->setWordWrap(true);
    // Problems quote what was typed, which must not be read as markup.
    Label1->setTextFormat(Qt::PlainText);
    Command1 = button(u"Command1"_s, u"OK"_s, u"OK"_s, this);
    Command1->setDefault(true);
    Command2 = button(u"Command2"_s, u"Cancel"_s, u"Cancel"_s, this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(fieldLabel(u"&Name:"_s, Text1, this), 0, 0);
    grid->addWidget(Text1, 0, 1, 1, 2);
    grid->addWidget(fieldLabel(u"N&umber:"_s, Text2, this), 1, 0);
    grid->addWidget(Text2, 1, 1, 1, 2);
    grid->addWidget(fieldLabel(u"&Address:"_s, Text3, this), 2, 0);
    grid->addWidget(Text3, 2, 1);
    grid->addWidget(Check1, 2, 2);
    grid->addWidget(fieldLabel(u"C&haracter:"_s, Text4, this), 3, 0);
    grid->addWidget(Text4, 3, 1, 1, 2);
    grid->addWidget(Check2, 4, 1, 1, 2);
    grid->addWidget(Check3, 5, 1, 1, 2);
    grid->addWidget(fieldLabel(u"Char&set:"_s, Combo1, this), 6, 0);
    grid->addWidget(Combo1, 6, 1, 1, 2);
    grid->addWidget(Label1, 7, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    grid->addLayout(buttons, 8, 0, 1, 3);

    // This goes to the private accepted(), which checks the fields first, and not straight to
    // accept(). That method hides the signal of the same name, so code that waits for the dialog's
    // success must connect to QDialog::accepted.
    connect(Command1, &QPushButton::clicked, this, &WorldDialog::accepted);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    (entry.number.isEmpty() ? Text1 : Text3)->setFocus();
}

// Only the address is trimmed here; the editor trims the other fields when it saves.
World WorldDialog::world() const {
    World world;
    PhonebookEntry& entry = world.entry;
    entry.name = Text1->text();
    entry.number = Text2->text();
    const QString address = Text3->text().trimmed();
    // A prefix typed by hand is not doubled: with TLS checked, "example.org:23" becomes
    // "tls:example.org:23" and "tls:example.org:23" stays as it is. Typed with TLS unchecked, the
    // prefix is kept and still asks for TLS.
    const bool written = address.startsWith(QLatin1String(TlsPrefix), Qt::CaseInsensitive);
    entry.address = Check1->isChecked() && !written ? QLatin1String(TlsPrefix) + address : address;
    entry.character = Text4->text();
    entry.reconnect = Check2->isChecked();
    entry.initialize = Check3->isChecked();
    world.charset = Combo1->currentText();
    return world;
}

// Only accept() closes the dialog and emits QDialog::accepted, on which the window saves; after a
// problem the fields stay open for correction.
void WorldDialog::accepted() {
    if (const QString problem = check_(world()); !problem.isEmpty()) {
        Label1->setText(problem);
        return;
    }
    accept();
}

WorldsWindow::WorldsWindow(SettingsStore& store, QWidget* parent)
    : QDialog(parent), editor_(store) {
    setObjectName(u"WorldsWindow"_s);
    setWindowTitle(u"Worlds"_s);

    Grid1 = new QTableWidget(0, 8, this);
    Grid1->setObjectName(u"Grid1"_s);
    Grid1->setAccessibleName(u"Worlds"_s);
    Grid1->setHorizontalHeaderLabels({u"Name"_s, u"Number"_s, u"Address"_s, u"TLS"_s,
                                      u"Character"_s, u"Reconnect"_s, u"Initialize"_s,
                                      u"Charset"_s});
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place, so each change passes through the dialog and its checks.
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->verticalHeader()->hide();
    Grid1->horizontalHeader()->setStretchLastSection(true);
    Grid1->setMinimumWidth(560);

    Command1 = button(u"Command1"_s, u"&Add..."_s, u"Add"_s, this);
    Command2 = button(u"Command2"_s, u"&Edit..."_s, u"Edit"_s, this);
    Command3 = button(u"Command3"_s, u"&Remove"_s, u"Remove"_s, this);
    Command4 = button(u"Command4"_s, u"&Dial"_s, u"Dial"_s, this);
    // Enter dials the chosen world.
    Command4->setDefault(true);
    Command5 = button(u"Command5"_s, u"Close"_s, u"Close"_s, this);
    Label1 = new QLabel(this);
    Label1->setObjectName(u"Label1"_s);
    Label1->setAccessibleName(u"Problem"_s);
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Grid1, 0, 0);
    grid->addWidget(Label1, 1, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    buttons->addStretch();
    buttons->addWidget(Command4);
    buttons->addWidget(Command5);
    grid->addLayout(buttons, 2, 0);

    connect(Grid1, &QTableWidget::itemSelectionChanged, this, &WorldsWindow::rowChosen);
    // The row clicked is not passed on: dial() goes by the selection, which the click has already
    // moved there.
    connect(Grid1, &QTableWidget::cellDoubleClicked, this, &WorldsWindow::dial);
    connect(Command1, &QPushButton::clicked, this, &WorldsWindow::add);
    connect(Command2, &QPushButton::clicked, this, &WorldsWindow::edit);
    connect(Command3, &QPushButton::clicked, this, &WorldsWindow::remove);
    connect(Command4, &QPushButton::clicked, this, &WorldsWindow::dial);
    connect(Command5, &QPushButton::clicked, this, &QDialog::close);
    // What another window saves shows here too.
    connect(&store, &SettingsStore::changed, this, [this] {
        const World* shown = chosen();
        // The number is copied before the reload, which clears the list that shown points into. It
        // then finds the same world again even if its row has moved; if the world is gone, rowOf()
        // gives -1 and nothing stays selected.
        const QString number = shown != nullptr ? shown->entry.number : QString();
        editor_.reload();
        showWorlds(rowOf(number));
    });
    showWorlds(editor_.worlds().isEmpty() ? -1 : 0);
    Grid1->setFocus();
}

// Fills the whole table from the editor's list and selects row current; a row out of range, such
// as -1, clears the selection.
void WorldsWindow::showWorlds(int current) {
    // Filling and selecting would otherwise call rowChosen() along the way, with the table half
    // done. It is called once at the end instead, as the blocked signal will not do it.
    const QSignalBlocker quiet(Grid1);
    const QList<World>& worlds = editor_.worlds();
    Grid1->setRowCount(static_cast<int>(worlds.size()));
    for (int row = 0; row < worlds.size(); ++row) {
        const PhonebookEntry& entry = worlds.at(row).entry;
        const std::optional<DialTarget> target = parseAddress(entry.address);
        // An address that parses is shown without its prefix, as the TLS column tells that part;
        // one that does not parse is shown as written.
        const QString address =
            target ? target->host + u':' + QString::number(target->port) : entry.address;
        // The order must match the header labels set in the constructor.
        const QStringList cells{entry.name,
                                entry.number,
                                address,
                                yes(target && target->tls),
                                entry.character,
                                yes(entry.reconnect),
                                yes(entry.initialize),
                                worlds.at(row).charset};
        for (int column = 0; column < cells.size(); ++column) {
            // The table owns its items and deletes the one it replaces.
            Grid1->setItem(row, column, new QTableWidgetItem(cells.at(column)));
        }
    }
    Grid1->resizeColumnsToContents();
    if (current >= 0 && current < worlds.size()) {
        Grid1->selectRow(current);
    } else {
        Grid1->clearSelection();
    }
    rowChosen();
}

int WorldsWindow::rowOf(const QString& number) const {
    const QList<World>& worlds = editor_.worlds();
    for (int row = 0; row < worlds.size(); ++row) {
        // Compared by normalized form, as the editor does, so a number just typed finds its row
        // even if it is written differently. An empty number matches no row.
        if (!number.isEmpty() && Phonebook::normalized(worlds.at(row).entry.number) ==
                                     Phonebook::normalized(number.trimmed())) {
            return row;
        }
    }
    return -1;
}

void WorldsWindow::rowChosen() {
    const bool any = chosen() != nullptr;
    // Edit, Remove and Dial act on the chosen world and are disabled without one; Add is left out
    // because it needs none.
    for (QPushButton* needsRow : {Command2, Command3, Command4}) {
        needsRow->setEnabled(any);
    }
}

// The pointer is good until the editor reloads, so callers that wait for a dialog copy what they
// need.
const World* WorldsWindow::chosen() const {
    const QList<QTableWidgetItem*> selected = Grid1->selectedItems();
    const int row = selected.isEmpty() ? -1 : selected.first()->row();
    // The upper bound matters while the list has been reloaded and the table not yet refilled,
    // when a selected row may lie past the end of a shorter list.
    return row >= 0 && row < editor_.worlds().size() ? &editor_.worlds().at(row) : nullptr;
}

// Call this after the editor's change, when its list is fresh. An empty failure also wipes the
// message of an earlier attempt.
void WorldsWindow::showSaved(const QString& failure, int row) {
    Label1->setText(failure);
    showWorlds(row);
    if (failure.isEmpty()) {
        emit worldsSaved();
    }
}

void WorldsWindow::add() {
    auto* dialog = new WorldDialog(
        {}, [this](const World& world) { return editor_.problem(world); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on closing, but only later, from the event loop, so its fields can
    // still be read here.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const World added = dialog->world();
        const QString failure = editor_.add(added);
        // If the save was refused because the number is taken, this selects the world that has it.
        showSaved(failure, rowOf(added.entry.number));
    });
    dialog->open();
}

void WorldsWindow::edit() {
    const World* world = chosen();
    if (world == nullptr) {
        return;
    }
    // Copied, because the list may be reloaded while the dialog is open, and world would then
    // dangle.
    const QString number = world->entry.number;
    auto* dialog = new WorldDialog(
        *world, [this, number](const World& edited) { return editor_.problem(edited, number); },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, number] {
        const World edited = dialog->world();
        const QString failure = editor_.edit(number, edited);
        // After a change from 12 to 34 the world is found under 34; if the save failed, it is
        // looked for under 12.
        showSaved(failure, rowOf(failure.isEmpty() ? edited.entry.number : number));
    });
    dialog->open();
}

void WorldsWindow::remove() {
    const World* world = chosen();
    if (world == nullptr) {
        return;
    }
    const QString number = world->entry.number;
    const QString called = world->entry.name.isEmpty() ? number : world->entry.name;
    // A chosen world implies a selected item, so first() has one to return.
    const int row = Grid1->selectedItems().first()->row();
    QMessageBox* box = newMessageBox(QMessageBox::Question, u"Remove World"_s,
                                     u"Remove %1 from the phonebook?"_s.arg(called),
                                     QMessageBox::Yes | QMessageBox::No, this);
    // Enter alone must not remove a world.
    box->setDefaultButton(QMessageBox::No);
    connect(box, &QMessageBox::finished, this, [this, number, row](int answer) {
        if (answer != QMessageBox::Yes) {
            return;
        }
        const QString failure = editor_.remove(number);
        // Selects the world that moved up into the row, or the new last one: removing row 2 of
        // three leaves two, and min(2, 1) gives 1. Removing the only world gives -1, so nothing is
        // selected.
        showSaved(failure, std::min(row, static_cast<int>(editor_.worlds().size()) - 1));
    });
    box->open();
}

void WorldsWindow::dial() {
    // A double-click comes here even while the Dial button is disabled, so the choice is tested
    // again.
    if (const World* world = chosen()) {
        emit dialRequested(world->entry.number);
    }
}

}  // namespace tavolin
