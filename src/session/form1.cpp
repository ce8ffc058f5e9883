#include "session/form1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <algorithm>

#include "characters/form5.h"
#include "log/log_file_dialog.h"
#include "modem/certificate_check.h"
#include "room/room_info_box.h"
#include "room/room_picture.h"
#include "serial/status_texts.h"
#include "ui/accessibility.h"
#include "ui/twips.h"
#include "ui/window_look.h"
#include "version.h"

namespace tavolin {

namespace {

const QColor Yellow(255, 255, 0);
const QColor Red(255, 0, 0);
constexpr std::array ColourGroups = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

QFont fixedFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(8.25);
    return font;
}

QFont labelFont(double pointSize, bool bold) {
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// The status strip's fields size themselves, so a longer text than the field is shown in full.
void setFieldText(QLabel* field, const QString& text) {
    field->setText(text);
    field->adjustSize();
}

// The lag colour in words, for those who cannot see it.
QString lagColourWords(const QColor& colour) {
    if (colour == Red) {
        return QStringLiteral("waiting 60 seconds or more");
    }
    if (colour == Yellow) {
        return QStringLiteral("waiting 30 seconds or more");
    }
    return QStringLiteral("normal");
}

QColor lagColour(lag_meter::Colour colour) {
    switch (colour) {
        case lag_meter::Colour::Yellow:
            return Yellow;
        case lag_meter::Colour::Red:
            return Red;
        case lag_meter::Colour::Grey:
            break;
    }
    return lightGrey();
}

struct DirectionSpec {
    const char* caption;
    const char* word;
    const char* description;  // the caption in words, for screen readers
    int left, top, width, height;
};

constexpr std::array<DirectionSpec, 13> Directions = {{
    {"&N", "north", "Go north", 600, 240, 495, 375},
    {"&S", "south", "Go south", 600, 960, 495, 375},
    {"E&a", "east", "Go east", 1080, 600, 495, 375},
    {"&W", "west", "Go west", 120, 600, 495, 375},
    {"NW", "nw", "Go north-west", 120, 240, 495, 375},
    {"NE", "ne", "Go north-east", 1080, 240, 495, 375},
    {"SE", "se", "Go south-east", 1080, 960, 495, 375},
    {"SW", "sw", "Go south-west", 120, 960, 495, 375},
    {"&Up", "up", "Go up", 1680, 240, 615, 375},
    {"&Down", "down", "Go down", 1680, 600, 615, 375},
    {"&In", "in", "Go in", 2280, 240, 615, 375},
    {"&Out", "out", "Go out", 2280, 600, 615, 375},
    {"Hide Con&trol", "", "Hide the direction pad", 1680, 1080, 1215, 255},
}};
constexpr int HideControlIndex = 12;

constexpr std::array<const char*, 9> QuickCaptions = {
    "&Players", "&Room", "&Direction", "Open&Log", "Pi&cture", "WHO", "", "GoHo&me", "&QUIT"};

enum QuickCommand {
    Players = 0,
    Room = 1,
    Direction = 2,
    Log = 3,
    Picture = 4,
    FullWho = 5,
    GoHome = 7,
    QuitGame = 8,
};

}  // namespace

Form1::Form1(QWidget* parent) : QMainWindow(parent), Text2(new QPlainTextEdit), output_(*Text2) {
    buildControls();
    buildMenus();
    // The frame can be resized; the controls keep their places and sizes.
    // The client area below the menu bar has its place on the screen.
    const int menuHeight = menuBar()->sizeHint().height();
    setGeometry(QRect(screenPlace(285, 735) - QPoint(0, menuHeight),
                      QSize(pixels(9000), pixels(6330) + menuHeight)));
    connect(&Timer1, &QTimer::timeout, this, &Form1::tick);
    connect(&session_.userKeys(), &MacroKeys::nameChanged, this,
            [this](int key, const QString& name) {
                Command14[static_cast<std::size_t>(key)]->setText(name);
            });
    focusFollower_ = connect(qApp, &QApplication::focusChanged, this,
                             [this](QWidget*, QWidget* now) { focusMoved(now); });
    followSession();
}

Form1::~Form1() {
    // The widgets going away move the focus, and this is no main window any more by then.
    disconnect(focusFollower_);
    shutDown();
}

void Form1::followSession() {
    connect(&session_, &Session::lineShown, &output_, &OutputPane::addLine);
    connect(&session_, &Session::statusChanged, this,
            [this](const QString& text) { setFieldText(Label6, text); });
    connect(&session_, &Session::stateChanged, this, &Form1::showState);
    connect(&session_, &Session::portChanged, this,
            [this](const QString& port, const QString& speed) {
                setFieldText(Label8, port);
                setFieldText(Label9, speed);
            });
    connect(&session_, &Session::roomChanged, this, [this](qint64, const QString& RoomName) {
        setWindowTitle(Session::baseCaption() + QStringLiteral(" - ") + RoomName);
        LoadRoomPicture();
    });
    connect(&session_, &Session::lagCaptionChanged, this, &Form1::setLagCaption);
    connect(&session_, &Session::lagColourChanged, this,
            [this](lag_meter::Colour colour) { setLagColour(lagColour(colour)); });
    connect(&session_, &Session::clockCaptionChanged, this,
            [this](const QString& caption) { setFieldText(Label3, caption); });
    connect(&session_, &Session::playerListsReady, this, [this](const PlayerLists& lists) {
        Form4& window = openPlayerListWindow();
        window.showLists(lists);
        if (!lists.heading.isEmpty()) {
            window.present();
        }
    });
    connect(&session_, &Session::loggingChanged, this, &Form1::showLogControls);
    connect(&session_, &Session::warning, this,
            [this](const QString& text, const QString& title) { showWarning(text, title); });
    session_.setCertificateAsker(
        [this](const CertificatePrompt& prompt, std::function<void(bool)> answer) {
            askAboutCertificate(prompt, std::move(answer));
        });
}

void Form1::start() {
    setWindowTitle(Session::baseCaption());
    PictureAutoShow = true;
    Timer1.start(1000);
    output_.model().setCharsPerLine(
        OutputModel::charsPerLineFor(Text2->width() * TwipsPerPixel, Text2->font().pointSizeF()));
    for (QAction* item : {FileOpenLog, FileCloseLog, EditUserMacros, ViewDirections, ViewPicture,
                          ViewRoomInfo, ViewPlayerList, GameInit, GameQuit}) {
        item->setEnabled(false);
    }
    const LoadResult loaded = session_.loadSettings();
    if (loaded.warning.isEmpty()) {
        showWindowAndPortDialog();
        return;
    }
    // A settings file that cannot be read is told first; the window and the port dialog follow.
    connect(showWarning(loaded.warning), &QMessageBox::finished, this,
            &Form1::showWindowAndPortDialog);
}

void Form1::showWindowAndPortDialog() {
    show();
    showPortDialog(true);
}

void Form1::buildControls() {
    // The controls keep their fixed places, so they use the small dialog font they were laid
    // out for.
    setFont(labelFont(8.25, false));
    auto* client = new QWidget(this);
    setCentralWidget(client);
    useGreyBackground(*client);
    setWindowIcon(QIcon(QStringLiteral(":/tavolin.bmp")));

    for (int i = 0; i <= LastButtonIndex; ++i) {
        const auto at = static_cast<std::size_t>(i);
        QPushButton*& button = Command13[at];
        button = new QPushButton(QString::fromLatin1(QuickCaptions[at]), client);
        button->setObjectName(QStringLiteral("Command13_%1").arg(i));
        button->setGeometry(twips(1320 + 840 * i, 0, 855, 375));
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, i] { quickCommandClicked(i); });
    }
    Command13[6]->setAccessibleName(QStringLiteral("No command"));
    Command13[6]->setAccessibleDescription(QStringLiteral("Does nothing"));
    for (int i = 0; i <= LastButtonIndex; ++i) {
        QPushButton*& button = Command14[static_cast<std::size_t>(i)];
        button = new QPushButton(QStringLiteral("User &%1").arg(i + 1), client);
        button->setObjectName(QStringLiteral("Command14_%1").arg(i));
        button->setGeometry(twips(1320 + 840 * i, 360, 855, 375));
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, i] {
            session_.playMacro(i);
            Text1->setFocus();
        });
    }

    Label1 = new QLabel(QStringLiteral("Output"), client);
    Label1->setGeometry(twips(135, 435, 675, 240));
    Label1->setFont(labelFont(9.75, true));
    Label1->adjustSize();

    Text2->setParent(client);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setGeometry(twips(135, 720, 8775, 4815));
    Text2->setFont(fixedFont());
    Text2->setReadOnly(true);
    Text2->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text2->setUndoRedoEnabled(false);
    Text2->installEventFilter(this);
    Text2->setAccessibleName(QStringLiteral("Output"));
    Label1->setBuddy(Text2);
    Text2->setAccessibleDescription(
        QStringLiteral("Text from the server; it pauses while this box has the focus"));

    Frame1 = new QGroupBox(QStringLiteral("Directions"), client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twips(5550, 750, 3015, 1455));
    Frame1->setAutoFillBackground(true);
    QPalette white = Frame1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Frame1->setPalette(white);
    for (int i = 0; i < static_cast<int>(Directions.size()); ++i) {
        const auto at = static_cast<std::size_t>(i);
        const DirectionSpec& spec = Directions[at];
        QPushButton*& button = Command1[at];
        button = new QPushButton(QString::fromLatin1(spec.caption), Frame1);
        button->setObjectName(QStringLiteral("Command1_%1").arg(i));
        button->setGeometry(twips(spec.left, spec.top, spec.width, spec.height));
        button->setAccessibleDescription(QString::fromLatin1(spec.description));
        connect(button, &QPushButton::clicked, this, [this, i] { directionClicked(i); });
    }
    auto* line1 = new QFrame(Frame1);
    line1->setFrameShape(QFrame::HLine);
    line1->setGeometry(twips(600, 780, 480, TwipsPerPixel));
    auto* line2 = new QFrame(Frame1);
    line2->setFrameShape(QFrame::VLine);
    line2->setGeometry(twips(840, 600, TwipsPerPixel, 360));
    for (QFrame* line : {line1, line2}) {
        setAccessibleRole(line, QAccessible::Separator);
        line->setAccessibleName(QStringLiteral("Centre cross"));
    }
    Frame1->hide();
    Frame1->setEnabled(false);

    Image1 = new QLabel(client);
    Image1->setGeometry(twips(840, 5520, 8100, 375));
    Image1->setPixmap(QPixmap(QStringLiteral(":/status_strip.bmp")));
    Image1->setAccessibleName(QStringLiteral("Status strip"));

    Label2 = new QLabel(QStringLiteral("Input"), client);
    Label2->setGeometry(twips(135, 5595, 510, 240));
    Label2->setFont(labelFont(9.75, true));
    Label2->adjustSize();

    auto statusLabel = [client](const QString& text, int left, int top, int height) {
        auto* label = new QLabel(client);
        label->setFont(labelFont(8.25, false));
        label->move(pixels(left), pixels(top));
        label->setMinimumHeight(pixels(height));
        setFieldText(label, text);
        return label;
    };
    Label6 = statusLabel(status_text::offLine(), 960, 5610, 195);
    Label8 = statusLabel(QStringLiteral("COM"), 3510, 5610, 195);
    Label9 = statusLabel(QStringLiteral("BAUD:"), 4350, 5610, 195);
    Label3 = statusLabel(game_clock::offCaption(), 5505, 5610, 195);

    Label7 = new QLabel(lag_meter::restCaption(), client);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(twips(7245, 5595, 1620, 225));
    Label7->setFont(labelFont(8.25, false));
    Label7->setAutoFillBackground(true);
    setLagColour(lightGrey());
    Label7->installEventFilter(this);

    Text1 = new InputLine(client);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips(120, 5880, 8790, 375));
    Text1->setFont(fixedFont());
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setTabChangesFocus(true);
    Text1->installEventFilter(this);
    Text1->setAccessibleName(QStringLiteral("Input"));
    Label2->setBuddy(Text1);
    Text1->setAccessibleDescription(QStringLiteral("The command to send; Enter sends it"));

    Command29 = new QPushButton(QStringLiteral("Send"), client);
    Command29->setObjectName(QStringLiteral("Command29"));
    Command29->setGeometry(twips(8040, 5880, 735, 375));
    Command29->setDefault(true);
    connect(Command29, &QPushButton::clicked, this, &Form1::SendCommandLine);

    // Text2, Text1, Send, the two bars, then the direction pad.
    QWidget::setTabOrder(Text2, Text1);
    QWidget::setTabOrder(Text1, Command29);
    QWidget* previous = Command29;
    for (auto* bar : {&Command13, &Command14}) {
        for (QPushButton* button : *bar) {
            QWidget::setTabOrder(previous, button);
            previous = button;
        }
    }
    for (QPushButton* button : Command1) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    // Enter presses the button that has the focus, and Send otherwise.
    for (QPushButton* button : client->findChildren<QPushButton*>()) {
        button->setAutoDefault(true);
    }
    Label6->raise();
    Label8->raise();
    Label9->raise();
    Label3->raise();
    Label7->raise();
    Command29->raise();
    Frame1->raise();
}

void Form1::buildMenus() {
    auto item = [](QMenu* menu, const QString& name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    QMenuBar* bar = menuBar();

    File = bar->addMenu(QStringLiteral("&File"));
    File->setObjectName(QStringLiteral("File"));
    FileOpenLog = item(File, QStringLiteral("FileOpenLog"), QStringLiteral("&Open Logfile"));
    FileCloseLog = item(File, QStringLiteral("FileCloseLog"), QStringLiteral("&Close Logfile"));
    FileCOMSettings =
        item(File, QStringLiteral("FileCOMSettings"), QStringLiteral("CO&M Settings"));
    File->addSeparator();
    FileExit = item(File, QStringLiteral("FileExit"), QStringLiteral("E&xit"));
    connect(File, &QMenu::aboutToShow, this, &Form1::FileMenuOpened);
    connect(FileOpenLog, &QAction::triggered, this, [this] { Command13[Log]->click(); });
    connect(FileCloseLog, &QAction::triggered, this, [this] { Command13[Log]->click(); });
    connect(FileCOMSettings, &QAction::triggered, this, [this] { showPortDialog(false); });
    connect(FileExit, &QAction::triggered, this, &Form1::FileExitClicked);

    Edit = bar->addMenu(QStringLiteral("&Edit"));
    Edit->setObjectName(QStringLiteral("Edit"));
    EditCopy = item(Edit, QStringLiteral("EditCopy"), QStringLiteral("&Copy"));
    EditClear = item(Edit, QStringLiteral("EditClear"), QStringLiteral("Clea&r"));
    EditPaste = item(Edit, QStringLiteral("EditPaste"), QStringLiteral("&Paste"));
    Edit->addSeparator();
    EditUserMacros = item(Edit, QStringLiteral("EditUserMacros"), QStringLiteral("&User Macros"));
    EditUserMacros->setShortcut(Qt::Key_F4);
    connect(Edit, &QMenu::aboutToShow, this, &Form1::EditMenuOpened);
    connect(EditCopy, &QAction::triggered, this, &Form1::EditCopyClicked);
    connect(EditClear, &QAction::triggered, this, &Form1::EditClearClicked);
    connect(EditPaste, &QAction::triggered, this, &Form1::EditPasteClicked);
    connect(EditUserMacros, &QAction::triggered, this, &Form1::openUserMacros);

    View = bar->addMenu(QStringLiteral("&View"));
    View->setObjectName(QStringLiteral("View"));
    ViewPlayerList = item(View, QStringLiteral("ViewPlayerList"), QStringLiteral("&Player List"));
    ViewRoomInfo = item(View, QStringLiteral("ViewRoomInfo"), QStringLiteral("&Room Info"));
    ViewPicture = item(View, QStringLiteral("ViewPicture"), QStringLiteral("Pi&cture"));
    View->addSeparator();
    ViewDirections = item(View, QStringLiteral("ViewDirections"), QStringLiteral("&Directions"));
    ViewTimer = item(View, QStringLiteral("ViewTimer"), QStringLiteral("&Timer"));
    // The check marks change only through their own handlers, which run after this undoes the
    // menu's own toggle.
    for (QAction* checkable : {ViewPicture, ViewDirections, ViewTimer}) {
        checkable->setCheckable(true);
        connect(checkable, &QAction::triggered, checkable,
                [checkable](bool checked) { checkable->setChecked(!checked); });
    }
    connect(ViewPlayerList, &QAction::triggered, this, [this] { Command13[Players]->click(); });
    connect(ViewRoomInfo, &QAction::triggered, this, [this] { Command13[Room]->click(); });
    connect(ViewPicture, &QAction::triggered, this, &Form1::ViewPictureClicked);
    connect(ViewDirections, &QAction::triggered, this, &Form1::ViewDirectionsClicked);
    connect(ViewTimer, &QAction::triggered, this, &Form1::ViewTimerClicked);

    Game = bar->addMenu(QStringLiteral("&Game"));
    Game->setObjectName(QStringLiteral("Game"));
    GameConnect = item(Game, QStringLiteral("GameConnect"), QStringLiteral("&Connect"));
    GameConnect->setShortcut(Qt::Key_F2);
    GameInit = item(Game, QStringLiteral("GameInit"), QStringLiteral("&Initialize"));
    GameInit->setShortcut(Qt::Key_F3);
    GameQuit = item(Game, QStringLiteral("GameQuit"), QStringLiteral("&QUIT Game"));
    connect(GameConnect, &QAction::triggered, this, &Form1::openConnectDialog);
    connect(GameInit, &QAction::triggered, &session_, &Session::Initialize);
    connect(GameQuit, &QAction::triggered, this, [this] { Command13[QuitGame]->click(); });

    // Two blank items push "&Help" to the right; neither does anything.
    none1 = addMenuBarSpacer(bar, QString(40, QLatin1Char(' ')), QStringLiteral("Spacer"));
    none1->setObjectName(QStringLiteral("none1"));
    none1->setEnabled(false);
    none = addMenuBarSpacer(bar, QString(26, QLatin1Char(' ')), QStringLiteral("Spacer"));
    none->setObjectName(QStringLiteral("none"));

    Help = bar->addMenu(QStringLiteral("&Help"));
    Help->setObjectName(QStringLiteral("Help"));
    HelpAbout = item(Help, QStringLiteral("HelpAbout"), QStringLiteral("&About"));
    connect(HelpAbout, &QAction::triggered, this, &Form1::HelpAboutClicked);
    nameMenusByTitle(bar);
}

QMessageBox* Form1::showWarning(const QString& text, const QString& title) {
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

// ---- Serial line ----

void Form1::showPortDialog(bool atStartUp) {
    if (!Form2_) {
        Form2_ = new Form2(this);
        connect(Form2_, &Form2::openRequested, this, &Form1::openPort);
    }
    disconnect(Form2_, &QDialog::finished, this, nullptr);
    connect(Form2_, &QDialog::finished, this, [this, atStartUp] { portDialogClosed(atStartUp); });
    Form2_->open();
}

void Form1::openPort(const LineSettings& settings) {
    const QString problem = session_.openPort(settings);
    if (!problem.isEmpty()) {
        // The dialog stays with the user's choice, so another port can be tried.
        auto* box =
            new QMessageBox(QMessageBox::Warning, QString(), problem, QMessageBox::Ok, Form2_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    // OK unloads the dialog: the next showing starts from the initial choice again.
    Form2* dialog = Form2_;
    Form2_ = nullptr;
    dialog->accept();
    dialog->deleteLater();
}

void Form1::askAboutCertificate(const CertificatePrompt& prompt, std::function<void(bool)> answer) {
    auto* box = new QMessageBox(
        prompt.question ? QMessageBox::Question : QMessageBox::Warning, QString(), prompt.text,
        prompt.question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("CertificateBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The text holds what the server's certificate says: shown as it is, never as markup or
    // links. Selectable, so that the fingerprint can be copied and compared.
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (prompt.question) {
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
    }
    connect(box, &QMessageBox::finished, this, [box, answer = std::move(answer)] {
        answer(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    box->open();
}

void Form1::portDialogClosed(bool atStartUp) {
    // However the dialog was left, typing goes to the input line; the output box, first in the
    // tab order, would pause the output.
    Text1->setFocus();
    if (!session_.lineOpen()) {
        return;
    }
    if (atStartUp) {
        session_.setUpModem();
        return;
    }
    FileCOMSettings->setEnabled(false);
}

// ---- Session states ----

void Form1::showState(SessionState state) {
    if (state == SessionState::SessionReady) {
        for (QAction* item : {FileOpenLog, EditUserMacros, GameQuit, ViewDirections, ViewPicture,
                              ViewRoomInfo, ViewPlayerList}) {
            item->setEnabled(true);
        }
        GameInit->setEnabled(false);
        setButtonBarsEnabled(true);
        Command13[Picture]->setEnabled(false);
        Frame1->setEnabled(true);
        return;
    }
    Frame1->hide();
    setButtonBarsEnabled(false);
    for (QAction* item : {FileOpenLog, FileCloseLog, EditUserMacros, GameQuit, ViewDirections,
                          ViewPicture, ViewRoomInfo, ViewPlayerList}) {
        item->setEnabled(false);
    }
    GameInit->setEnabled(state == SessionState::PortOpen);
    setWindowTitle(Session::baseCaption());
    if (state == SessionState::PortClosed) {
        Frame1->setEnabled(false);
    }
}

void Form1::setButtonBarsEnabled(bool enabled) {
    for (QPushButton* button : Command13) {
        button->setEnabled(enabled);
    }
    for (QPushButton* button : Command14) {
        button->setEnabled(enabled);
    }
}

void Form1::FileMenuOpened() {
    FileCOMSettings->setEnabled(!session_.lineOpen());
}

void Form1::FileExitClicked() {
    shutDown();
    close();
}

void Form1::shutDown() {
    session_.shutDown();
}

void Form1::HelpAboutClicked() {
    const QString text = QStringLiteral("   Tavolin ver. ") + VersionText() +
                         QStringLiteral(
                             "\n\n            Written by\n"
                             "          the Tavolin team\n\n"
                             "      Tavolin serial line 2.0\n"
                             "Written by the Tavolin team");
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("AboutBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// ---- Input line and output pause ----

void Form1::SendCommandLine() {
    const QString text = Text1->lineText();
    if (session_.sendCommandLine(text)) {
        history_.add(text);
    }
    Text1->clear();
}

bool Form1::inputKeyPressed(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Command29->click();
            return true;
        case Qt::Key_Escape:
            Text1->clear();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // Recall only from the edge rows, so that the caret still moves in pasted text.
            const QTextCursor caret = Text1->textCursor();
            const bool up = event->key() == Qt::Key_Up;
            const bool atEdge = up ? caret.block() == Text1->document()->firstBlock()
                                   : caret.block() == Text1->document()->lastBlock();
            if (!atEdge) {
                return false;
            }
            const QString recalled = up ? history_.previous(Text1->lineText()) : history_.next();
            Text1->setLineText(recalled);
            return true;
        }
        default:
            return false;
    }
}

void Form1::focusMoved(QWidget* now) {
    if (now == Text2) {
        if (!session_.OutputPaused()) {
            session_.setOutputPaused(true);
        }
        return;
    }
    // The pause lasts while the output box is this window's focused control: a menu, a popup or
    // another window taking the focus for a while leaves it on.
    if (session_.OutputPaused() && now && now->window() == this && !qobject_cast<QMenuBar*>(now)) {
        session_.setOutputPaused(false);
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        return inputKeyPressed(static_cast<QKeyEvent*>(event));
    }
    if (watched == Text2 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Command29->click();  // Send is the window's default button
            return true;
        }
    }
    if (watched == Label7 && event->type() == QEvent::MouseButtonPress) {
        session_.resetLag();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Edit menu ----

void Form1::EditMenuOpened() {
    EditCopy->setEnabled(Text2->textCursor().hasSelection());
    const bool clipboardHasText = !QApplication::clipboard()->text().isEmpty();
    EditPaste->setEnabled(clipboardHasText);
    EditClear->setEnabled(clipboardHasText);
}

void Form1::EditCopyClicked() {
    QTextCursor selection = Text2->textCursor();
    QString text = selection.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    EditPaste->setEnabled(true);
    selection.setPosition(selection.selectionStart());
    Text2->setTextCursor(selection);
}

void Form1::EditClearClicked() {
    QApplication::clipboard()->clear();
    EditClear->setEnabled(false);
    EditPaste->setEnabled(false);
}

void Form1::EditPasteClicked() {
    Text1->setLineText(QApplication::clipboard()->text());
    Text1->setFocus();
}

// ---- Game clock and lag meter ----

void Form1::ViewTimerClicked() {
    const bool on = !ViewTimer->isChecked();
    ViewTimer->setChecked(on);
    session_.switchClock(on);
}

void Form1::setLagCaption(const QString& text) {
    // Keeps its panel's place and width, and grows past it rather than cut off a long wait: to
    // the right, and at the window's edge to the left.
    Label7->setText(text);
    const int width = std::max(pixels(1620), Label7->sizeHint().width());
    const int left = std::max(0, std::min(pixels(7245), Label7->parentWidget()->width() - width));
    Label7->setGeometry(left, Label7->y(), width, Label7->height());
}

void Form1::setLagColour(const QColor& colour) {
    // Nearly every answer finds the label grey already, and setting its palette again would
    // still resolve it and repaint the label.
    const QPalette& current = Label7->palette();
    const bool already = Label7->testAttribute(Qt::WA_SetPalette) &&
                         std::ranges::all_of(ColourGroups, [&](QPalette::ColorGroup group) {
                             return current.color(group, QPalette::Window) == colour;
                         });
    if (already) {
        return;
    }
    QPalette palette = current;
    palette.setColor(QPalette::Window, colour);
    Label7->setPalette(palette);
    // Said again only when it changes, so screen readers hear no news at every answer.
    if (const QString words = lagColourWords(colour); Label7->accessibleDescription() != words) {
        Label7->setAccessibleDescription(words);
    }
}

// ---- Direction pad and quick commands ----

void Form1::directionClicked(int index) {
    if (index == HideControlIndex) {
        Frame1->hide();
        ViewDirections->setChecked(false);
        Command13[Direction]->setEnabled(true);
    } else {
        session_.sendCommand(QString::fromLatin1(Directions[static_cast<std::size_t>(index)].word));
    }
    Text1->setFocus();
}

void Form1::quickCommandClicked(int index) {
    switch (index) {
        case Players:
            session_.requestPlayerList(WhoMode::RoomList);
            break;
        case FullWho:
            session_.requestPlayerList(WhoMode::FullList);
            break;
        case Room:
            showRoomInfo();
            break;
        case Direction:
            if (Command13[Direction]->isEnabled()) {
                Frame1->show();
                Command13[Direction]->setEnabled(false);
                ViewDirections->setChecked(true);
            }
            break;
        case Log:
            switchLog();
            break;
        case Picture:
            showPicture();
            return;  // the focus stays with the picture
        case GoHome:
            session_.SendLine(QStringLiteral("gohome"));
            break;
        case QuitGame:
            session_.Quit();
            break;
        default:
            break;
    }
    Text1->setFocus();
}

void Form1::ViewDirectionsClicked() {
    const bool shown = ViewDirections->isChecked();
    Frame1->setVisible(!shown);
    Command13[Direction]->setEnabled(shown);
    ViewDirections->setChecked(!shown);
}

// ---- Player list, room picture and room information ----

Form4& Form1::openPlayerListWindow() {
    if (!Form4_) {
        Form4_ = new Form4(session_, this);
    }
    return *Form4_;
}

Form3& Form1::openPictureWindow() {
    if (!Form3_) {
        Form3_ = new Form3(this);
        connect(Form3_, &Form3::closing, this, [this] {
            ViewPicture->setChecked(false);
            activateWindow();
            Text1->setFocus();
        });
        connect(Form3_, &Form3::lostFocusToProgram, this, [this] {
            ViewPicture->setChecked(false);
            Text1->setFocus();
        });
    }
    return *Form3_;
}

bool Form1::LoadRoomPicture() {
    const QImage picture = RoomPicture::load(session_.PicturePath(), session_.RoomRef());
    Form3& window = openPictureWindow();
    window.setPicture(picture, session_.RoomName());
    if (picture.isNull()) {
        Command13[Picture]->setEnabled(false);
        return false;
    }
    if (PictureAutoShow) {
        window.present();
        ViewPicture->setChecked(true);
    }
    Command13[Picture]->setEnabled(true);
    return true;
}

void Form1::ViewPictureClicked() {
    if (ViewPicture->isChecked()) {
        if (Form3_) {
            Form3_->close();
        }
        ViewPicture->setChecked(false);
        return;
    }
    if (LoadRoomPicture()) {
        if (!PictureAutoShow) {
            openPictureWindow().present();
        }
        ViewPicture->setChecked(true);
    }
}

void Form1::showPicture() {
    if (LoadRoomPicture()) {
        ViewPicture->setChecked(true);
        openPictureWindow().present();
    }
}

void Form1::showRoomInfo() {
    QMessageBox* box = openRoomInfo(this, session_.RoomName(), session_.RoomRef());
    connect(box, &QMessageBox::finished, this, [this] {
        activateWindow();
        Text1->setFocus();
    });
}

// ---- Session log ----

void Form1::switchLog() {
    if (session_.Logging()) {
        session_.closeLog();
        return;
    }
    showLogControls(true);
    auto* dialog = new FileForm(session_.logFile(), session_.ProgramPath(), this);
    connect(dialog, &FileForm::openFailed, this, [this] { showLogControls(false); });
    connect(dialog, &QDialog::finished, this,
            [this](int result) { session_.logDialogFinished(result == QDialog::Accepted); });
    dialog->open();
}

void Form1::showLogControls(bool logging) {
    Command13[Log]->setText(logging ? QStringLiteral("Close&Log") : QStringLiteral("Open&Log"));
    if (session_.SessionReady()) {
        FileOpenLog->setEnabled(!logging);
        FileCloseLog->setEnabled(logging);
    }
}

// ---- User macros and characters ----

void Form1::openUserMacros() {
    // One that is closing (after starting a recording) is not brought back.
    if (Form6_ && Form6_->isVisible()) {
        Form6_->show();
        Form6_->raise();
        Form6_->activateWindow();
        return;
    }
    Form6_ = new Form6(session_.userKeys(), session_.recorder(), session_.ProgramPath(),
                       session_.editor(), this);
    Form6_->start();
}

void Form1::openConnectDialog() {
    auto* dialog = new Form5(session_, keyPlaces_, this);
    dialog->start();
}

}  // namespace tavolin
