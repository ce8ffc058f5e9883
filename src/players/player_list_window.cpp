/*
 * Builds the dialog's four name lists and its buttons, and turns button clicks into command lines
 * for the sender. Names go into one model per list and reach the views when the models are
 * flushed. A change of selection in a list rewrites SelectedPlayer_, which commandClicked puts
 * after the command's text. The arrays models_ and lists_ are indexed by the PlayerList value,
 * Commands and Command1 by the Command value, so those enums and the arrays have to keep the same
 * order.
 */
#include "players/player_list_window.h"

#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include "players/player_name_model.h"
#include "ui/fitted_text.h"
#include "ui/twips.h"
#include "ui/window_look.h"
#include "ui/window_showing.h"

namespace tavolin {

namespace {

struct CommandSpec {
    const char* caption;
    // Ends in a space where a name follows, because commandClicked joins the two without adding
    // one.
    const char* text;  // sent before the player's name
    int left, top;
};

constexpr std::array<CommandSpec, 6> Commands = {{
    {"&Look", "look ", 3840, 1560},
    {"&Where", "whereis ", 3840, 2040},
    {"Lasto&n", "laston ", 3840, 2520},
    {"Who&Sp", "whospe ", 4680, 1560},
    {"&Pinfo", "pinfo ", 4680, 2040},
    {"&Done", "", 4680, 2520},
}};

QLabel* makeLabel(const QString& text, QWidget* parent, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    return label;
}

}  // namespace

Form4::Form4(LineSender& sender, QWidget* parent)
    : QDialog(parent), sender_(sender), showing_(new WindowShowing(*this)) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Player List"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Takes effect on a close, not on a hide: after "&Done" or Esc the object and its lists live
    // on, while an accepted close deletes it, so a plain pointer to the window must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    move(screenPlace(4005, 345));
    setFixedSize(pixels(5550), pixels(3015));
    useDialogFont(*this);
    useGreyBackground(*this);

    Label1 = makeLabel(QStringLiteral("Location"), this, twips(120, 60, 5295, 435));
    Label1->setAlignment(Qt::AlignCenter);
    Label2 = makeLabel(QStringLiteral("Awake"), this, twips(120, 480, 615, 255));
    Label4 = makeLabel(QStringLiteral("Idle"), this, twips(1920, 480, 375, 255));
    Label5 = makeLabel(QStringLiteral("Puppets"), this, twips(3720, 480, 735, 255));
    Label3 = makeLabel(QStringLiteral("Asleep"), this, twips(1920, 1680, 615, 255));

    AwakeList = makeList(PlayerList::Awake, 120, 720, 1695, 2175);
    IdleList = makeList(PlayerList::Idle, 1920, 720, 1695, 810);
    AsleepList = makeList(PlayerList::Asleep, 1920, 1890, 1695, 1005);
    PuppetList = makeList(PlayerList::Puppet, 3720, 720, 1695, 615);
    // Each list is called what its caption says.
    AwakeList->setAccessibleName(Label2->text());
    IdleList->setAccessibleName(Label4->text());
    AsleepList->setAccessibleName(Label3->text());
    PuppetList->setAccessibleName(Label5->text());

    // The buttons are chained on behind the last list, so Tab runs through the lists first and
    // then through the buttons in Command order.
    QWidget* previous = PuppetList;
    QWidget::setTabOrder(AwakeList, IdleList);
    QWidget::setTabOrder(IdleList, AsleepList);
    QWidget::setTabOrder(AsleepList, PuppetList);
    for (int i = 0; i < static_cast<int>(Commands.size()); ++i) {
        const CommandSpec& spec = Commands[static_cast<std::size_t>(i)];
        auto* button = new QPushButton(QString::fromLatin1(spec.caption), this);
        button->setObjectName(QStringLiteral("Command1_%1").arg(i));
        button->setGeometry(twips(spec.left, spec.top, 735, 375));
        connect(button, &QPushButton::clicked, this, [this, i] { commandClicked(i); });
        QWidget::setTabOrder(previous, button);
        previous = button;
        Command1[static_cast<std::size_t>(i)] = button;
    }
    Command1[Look]->setDefault(true);
}

QListView* Form4::makeList(PlayerList which, int left, int top, int width, int height) {
    auto* model = new PlayerNameModel(this);
    auto* view = new QListView(this);
    view->setModel(model);
    view->setGeometry(twips(left, top, width, height));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setUniformItemSizes(true);
    view->installEventFilter(this);
    // The selection model comes into being with setModel, so this has to follow it; a later
    // setModel would leave the connection on the old selection model.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, which] { listSelectionChanged(which); });
    connect(view, &QListView::doubleClicked, this, [this] { Command1[Look]->click(); });
    models_[index(which)] = model;
    lists_[index(which)] = view;
    return view;
}

// Reads the list's present selection rather than the change reported, so a list that has just lost
// its selection empties SelectedPlayer_.
void Form4::listSelectionChanged(PlayerList which) {
    lastChanged_ = which;
    const QModelIndexList selected = lists_[index(which)]->selectionModel()->selectedIndexes();
    const QString text = selected.isEmpty() ? QString() : selected.first().data().toString();
    if (which != PlayerList::Idle) {
        SelectedPlayer_ = text;
        return;
    }
    // An idle entry names its player before the "[" of its idle time; without one it names
    // nobody.
    const qsizetype bracket = text.indexOf(QLatin1Char('['));
    // "Max[3m]" has its bracket at 3, which leaves "Max".
    SelectedPlayer_ = bracket >= 0 ? text.first(bracket) : QString();
}

// Clearing a list that had a selection runs listSelectionChanged for it and so empties
// SelectedPlayer_; an entry picked afterwards in the focused list fills it again. The event is
// only observed here and still goes on to the base class.
bool Form4::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // One highlighted entry at a time: the list taking the focus clears the others.
        for (QListView* other : lists_) {
            if (other != watched) {
                other->selectionModel()->clearSelection();
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// With "Max" selected, Look sends "look Max" and WhoSp sends "whospe #far Max". With nobody
// selected WhoSp still sends "whospe ", while the other player commands send nothing. Done has to
// return early, as its empty text would otherwise send the bare name.
void Form4::commandClicked(int command) {
    if (command == Done) {
        SelectedPlayer_.clear();
        hide();
        return;
    }
    if (SelectedPlayer_.isEmpty() && command != WhoSp) {
        return;
    }
    QString text = QString::fromLatin1(Commands[static_cast<std::size_t>(command)].text);
    if (command == WhoSp && !SelectedPlayer_.isEmpty()) {
        text += QStringLiteral("#far ");
    }
    sender_.SendLine(text + SelectedPlayer_);
}

// QDialog::reject is not called, so the dialog's rejected and finished signals do not come from
// here; the click also clears SelectedPlayer_.
void Form4::reject() {
    Command1[Done]->click();
}

void Form4::showLists(const PlayerLists& lists) {
    clearLists();
    for (std::size_t which = 0; which < lists.names.size(); ++which) {
        for (const QString& name : lists.names[which]) {
            models_[which]->add(name);
        }
    }
    // One flush after all the names, since add alone does not bring them into the views. An empty
    // heading leaves the previous one standing.
    flushLists();
    if (!lists.heading.isEmpty()) {
        setHeading(lists.heading);
    }
}

void Form4::clearLists() {
    for (PlayerNameModel* model : models_) {
        model->clear();
    }
    // A model reset drops the view's selection without a selectionChanged signal, so the selection
    // is read again by hand; otherwise the buttons could go on acting on a name no longer listed.
    listSelectionChanged(lastChanged_);
}

void Form4::addName(PlayerList list, const QString& name) {
    models_[index(list)]->add(name);
}

int Form4::count(PlayerList list) const {
    return models_[index(list)]->count();
}

void Form4::flushLists() {
    for (PlayerNameModel* model : models_) {
        model->flush();
    }
}

void Form4::setHeading(const QString& heading) {
    showFitted(Label1, heading);
}

void Form4::showWithoutFocus() {
    showing_->showInactive();
}

}  // namespace tavolin
