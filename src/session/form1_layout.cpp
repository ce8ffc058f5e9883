// The session window's fixed layout: every control in its place, the menus and their items.
#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

#include "serial/status_texts.h"
#include "session/form1.h"
#include "ui/accessibility.h"
#include "ui/fitted_text.h"
#include "ui/plain_tool_tip.h"
#include "ui/twips.h"
#include "ui/window_look.h"

namespace tavolin {

namespace {

// Both text boxes take this font, so the output and the line being typed line up in the same
// columns. Only the size is set here; the family is the system's own.
QFont fixedFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(Form1::FixedFontPoints);
    return font;
}

// Starts from the application's font, so the labels keep its family and differ only in size and
// weight.
QFont labelFont(double pointSize, bool bold) {
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// One button of the direction pad. Its place is in twips and counts from the corner of Frame1, the
// button's parent, not from the client area.
struct DirectionSpec {
    const char* caption;
    const char* word;
    const char* description;  // the caption in words, for screen readers
    int left, top, width, height;
};

// A row's index is the button's index in Command1, the number in its object name and the argument
// of directionWord, so moving a row changes all three. Row 12 hides the pad instead of moving the
// player.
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

// Indexed like Command13, so the loop in buildControls needs LastButtonIndex to be at most 8.
constexpr std::array<const char*, 9> QuickCaptions = {
    "&Players", "&Room", "&Direction", "Open&Log", "Pi&cture", "WHO", "", "GoHo&me", "&QUIT"};

struct TwipsRect {
    int left, top, width, height;
};
// In twips, and shared by buildControls and fitZoom, so the lag field returns to the same design
// place after each zoom.
constexpr TwipsRect LagPanel{7245, 5595, 1620, 225};
// From the status field's left to the right edge of its panel in the strip.
constexpr int StatusFieldWidth = 2475;

}  // namespace

// No layout manages the labels, so a field must be resized by hand whenever its text changes or
// the new text could be cut off. Its top left corner stays put.
void Form1::setFieldText(QLabel* field, const QString& text) {
    field->setText(text);
    field->adjustSize();
}

// The index is not checked here: it must be 0 to 12. For example, 2 gives "east".
QString Form1::directionWord(int index) {
    return QString::fromLatin1(Directions[static_cast<std::size_t>(index)].word);
}

// The menus must be built before the window is placed, because the menu bar's height is known only
// once it holds them.
void Form1::layOut() {
    buildControls();
    buildMenus();
    // The frame can be resized; the controls keep their places and sizes.
    // The client area below the menu bar has its place on the screen.
    const int menuHeight = menuBar()->sizeHint().height();
    // The place given is that of the client area, so the window starts higher by the menu's height
    // and is taller by as much. With a menu 20 pixels high, it begins 20 pixels above the place
    // and the client area lands exactly on it.
    setGeometry(QRect(screenPlace(285, 735) - QPoint(0, menuHeight), clientSize(menuHeight)));
}

// The client's size is converted from twips, while the menu height is already in pixels and is
// added after the conversion.
QSize Form1::clientSize(int menuHeight) {
    return {pixels(ClientWidth), pixels(ClientHeight) + menuHeight};
}

// Fits the window to a changed zoom. The steps run from the outside in: the window's size first,
// then the central widget's through the layout, then the fields that measure themselves against
// it.
void Form1::fitZoom() {
    // The menu bar's font grew or shrank with the window's.
    resize(clientSize(menuBar()->sizeHint().height()));
    // Also before the window is shown, the lag field fits within the client area's new width.
    layout()->activate();
    // LagLabel keeps its panel in pixels, so the panel has to be worked out again from the twips.
    Label7->setPanel(twips(LagPanel.left, LagPanel.top, LagPanel.width, LagPanel.height));
    // These labels are as wide as their text, which changes with the font. Label3 is also the lag
    // field's neighbour: its resize event makes the lag field fit its caption again. Label6 is
    // left out because its width is fixed.
    for (QLabel* field : {Label1, Label2, Label3, Label8, Label9}) {
        field->adjustSize();
    }
    showStatus();
}

// The field may have room for only part of the status, so the whole text goes to the tool tip and
// to screen readers. When there is no whole text, this step leaves both as they are.
void Form1::showStatus() {
    showFitted(Label6, session_.statusText());
    const QString& whole = session_.wholeStatusText();
    if (!whole.isEmpty()) {
        setPlainToolTip(*Label6, whole);
        Label6->setAccessibleDescription(whole);
    }
}

// Creates the controls as children of one central widget without a layout, each at its own place.
// The order counts in places: the lag field needs Image1 and Label3 to exist, and the tab order
// and the stacking at the end need every control.
void Form1::buildControls() {
    // The controls keep their fixed places, so they use the small dialog font they were laid
    // out for.
    setFont(labelFont(8.25, false));
    auto* client = new QWidget(this);
    setCentralWidget(client);
    useGreyBackground(*client);
    setWindowIcon(QIcon(QStringLiteral(":/tavolin.bmp")));

    // The buttons stand 840 twips apart but are 855 wide, so neighbours share a 15-twip edge:
    // button 1 spans 2160 to 3015 and button 2 starts at 3000.
    for (int i = 0; i <= LastButtonIndex; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // A reference to the array's slot, so the assignment below fills the member itself.
        QPushButton*& button = Command13[at];
        button = new QPushButton(QString::fromLatin1(QuickCaptions[at]), client);
        button->setObjectName(QStringLiteral("Command13_%1").arg(i));
        button->setGeometry(twips(1320 + 840 * i, 0, 855, 375));
        button->setEnabled(false);
    }
    Command13[6]->setAccessibleName(QStringLiteral("No command"));
    Command13[6]->setAccessibleDescription(QStringLiteral("Does nothing"));
    // The second bar starts 360 twips down under buttons 375 high, so the rows share an edge too.
    // Captions count from 1 and object names from 0: Command14_0 reads "User 1", with Alt+1 as its
    // key.
    for (int i = 0; i <= LastButtonIndex; ++i) {
        QPushButton*& button = Command14[static_cast<std::size_t>(i)];
        button = new QPushButton(QStringLiteral("User &%1").arg(i + 1), client);
        button->setObjectName(QStringLiteral("Command14_%1").arg(i));
        button->setGeometry(twips(1320 + 840 * i, 360, 855, 375));
        button->setEnabled(false);
    }

    Label1 = new QLabel(QStringLiteral("Output"), client);
    Label1->setGeometry(twips(135, 435, 675, 240));
    Label1->setFont(labelFont(9.75, true));
    // Replaces the size given above by the one the bold text needs; only the place remains from
    // the twips.
    Label1->adjustSize();

    // Text2 is not created here. It must exist before layOut runs, and gets its parent, place and
    // behaviour now.
    Text2->setParent(client);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setGeometry(twips(135, 720, OutputBoxWidth, 4815));
    Text2->setFont(fixedFont());
    Text2->setReadOnly(true);
    // Must follow setReadOnly, which sets these flags itself and would leave selection to the
    // mouse alone.
    Text2->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A bar that came and went would change the width left for the text, and with it where lines
    // wrap.
    Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The document would otherwise record an undo step for text put in by the program, and the
    // history would grow with the output.
    Text2->setUndoRedoEnabled(false);
    Text2->setAccessibleName(QStringLiteral("Output"));
    Label1->setBuddy(Text2);
    Text2->setAccessibleDescription(
        QStringLiteral("Text from the server; it pauses while this box has the focus"));

    Frame1 = new QGroupBox(QStringLiteral("Directions"), client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twips(5550, 750, 3015, 1455));
    // The white Window colour set below is painted only because the background is filled
    // automatically.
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
    }
    // The two lines cross at (840, 780), the middle of the compass: the first runs from 600 to
    // 1080 across, the second from 600 to 960 down, between the north and south buttons.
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
    // The pad starts hidden, in step with the "Directions" menu item, which starts unchecked.
    Frame1->hide();
    Frame1->setEnabled(false);

    Image1 = new QLabel(client);
    Image1->setGeometry(twips(840, 5520, 8100, 375));
    Image1->setPixmap(QPixmap(QStringLiteral(":/status_strip.bmp")));
    // The bitmap is the strip's design size, and grows and shrinks with the zoom.
    Image1->setScaledContents(true);
    Image1->setAccessibleName(QStringLiteral("Status strip"));

    Label2 = new QLabel(QStringLiteral("Input"), client);
    Label2->setGeometry(twips(135, 5595, 510, 240));
    Label2->setFont(labelFont(9.75, true));
    Label2->adjustSize();

    // Makes a field of the strip as wide as its text. The minimum height is set before the text,
    // so that the resize in setFieldText cannot make the field lower than its panel.
    auto statusLabel = [client](const QString& text, int left, int top, int height) {
        auto* label = new QLabel(client);
        label->setFont(labelFont(8.25, false));
        label->move(pixels(left), pixels(top));
        label->setMinimumHeight(pixels(height));
        setFieldText(label, text);
        return label;
    };
    Label6 = statusLabel(status_text::offLine(), 960, 5610, 195);
    // It tells why a dial failed in words that may come from the network (a TLS error).
    Label6->setTextFormat(Qt::PlainText);
    // Its text stops short of the port field, at the end of its panel in the strip.
    Label6->setFixedSize(pixels(StatusFieldWidth), Label6->height());
    Label8 = statusLabel(QStringLiteral("COM"), 3510, 5610, 195);
    Label9 = statusLabel(QStringLiteral("BAUD:"), 4350, 5610, 195);
    Label3 = statusLabel(game_clock::offCaption(), 5505, 5610, 195);

    Label7 =
        new LagLabel(twips(LagPanel.left, LagPanel.top, LagPanel.width, LagPanel.height), client);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setFont(labelFont(8.25, false));
    // Comes after the font is set, since this call measures the caption to fit it between the
    // strip's right end and the clock field.
    Label7->setBounds(Image1, Label3);

    Text1 = new InputLine(client);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips(120, 5880, 8790, 375));
    Text1->setFont(fixedFont());
    // The box is only 375 twips high, so a scroll bar would take the room of the text.
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to Send instead of putting a tab character into the command.
    Text1->setTabChangesFocus(true);
    Text1->setAccessibleName(QStringLiteral("Input"));
    Label2->setBuddy(Text1);
    Text1->setAccessibleDescription(QStringLiteral("The command to send; Enter sends it"));

    Command29 = new QPushButton(QStringLiteral("Send"), client);
    Command29->setObjectName(QStringLiteral("Command29"));
    // Send lies over the right part of the input line, which reaches 120 + 8790 = 8910 twips; it
    // is raised below to stay on top.
    Command29->setGeometry(twips(8040, 5880, 735, 375));
    Command29->setDefault(true);

    // Text2, Text1, Send, the two bars, then the direction pad.
    QWidget::setTabOrder(Text2, Text1);
    QWidget::setTabOrder(Text1, Command29);
    // Each call only puts one widget after another, so the chain is built pair by pair, with the
    // last widget linked carried over into the next loop.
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
        // The search goes through the whole tree, so it also reaches the pad's buttons, which are
        // children of Frame1.
        button->setAutoDefault(true);
    }
    // The last one raised lies on top. The fields go above the strip's picture, Send above the
    // input line, and the direction pad above everything else.
    Label6->raise();
    Label8->raise();
    Label9->raise();
    Label3->raise();
    Label7->raise();
    Command29->raise();
    Frame1->raise();
}

// Creates the menus and keeps each item in a member. It sets captions, shortcuts and starting
// states, but connects no action to anything.
void Form1::buildMenus() {
    // The menu owns the action it adds; the member keeps only a pointer. The object name repeats
    // the member's name, so an item can be looked up by it.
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

    Edit = bar->addMenu(QStringLiteral("&Edit"));
    Edit->setObjectName(QStringLiteral("Edit"));
    EditCopy = item(Edit, QStringLiteral("EditCopy"), QStringLiteral("&Copy"));
    EditClear = item(Edit, QStringLiteral("EditClear"), QStringLiteral("Clea&r"));
    EditPaste = item(Edit, QStringLiteral("EditPaste"), QStringLiteral("&Paste"));
    Edit->addSeparator();
    EditUserMacros = item(Edit, QStringLiteral("EditUserMacros"), QStringLiteral("&User Macros"));
    EditUserMacros->setShortcut(Qt::Key_F4);
    EditHighlights = item(Edit, QStringLiteral("EditHighlights"), QStringLiteral("&Highlights"));

    View = bar->addMenu(QStringLiteral("&View"));
    View->setObjectName(QStringLiteral("View"));
    ViewPlayerList = item(View, QStringLiteral("ViewPlayerList"), QStringLiteral("&Player List"));
    ViewRoomInfo = item(View, QStringLiteral("ViewRoomInfo"), QStringLiteral("&Room Info"));
    ViewPicture = item(View, QStringLiteral("ViewPicture"), QStringLiteral("Pi&cture"));
    View->addSeparator();
    ViewDirections = item(View, QStringLiteral("ViewDirections"), QStringLiteral("&Directions"));
    ViewTimer = item(View, QStringLiteral("ViewTimer"), QStringLiteral("&Timer"));
    ViewColours = item(View, QStringLiteral("ViewColours"), QStringLiteral("C&olours"));
    // ViewEchoCommands is checkable as well, but is created further down and so is set there.
    for (QAction* checkable : {ViewPicture, ViewDirections, ViewTimer, ViewColours}) {
        checkable->setCheckable(true);
    }
    // Of the checkable items only this one starts checked.
    ViewColours->setChecked(true);
    View->addSeparator();
    ViewReview = item(View, QStringLiteral("ViewReview"), QStringLiteral("Re&view"));
    ViewEchoCommands =
        item(View, QStringLiteral("ViewEchoCommands"), QStringLiteral("&Echo Commands"));
    ViewEchoCommands->setCheckable(true);
    View->addSeparator();
    ViewZoomIn = item(View, QStringLiteral("ViewZoomIn"), QStringLiteral("Zoom In"));
    // Ctrl+= too: on many keyboards "+" is the shifted "=".
    ViewZoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    ViewZoomOut = item(View, QStringLiteral("ViewZoomOut"), QStringLiteral("Zoom Out"));
    ViewZoomOut->setShortcut(QKeySequence::ZoomOut);
    ViewActualSize = item(View, QStringLiteral("ViewActualSize"), QStringLiteral("Actual Size"));
    ViewActualSize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));

    Game = bar->addMenu(QStringLiteral("&Game"));
    Game->setObjectName(QStringLiteral("Game"));
    GameConnect = item(Game, QStringLiteral("GameConnect"), QStringLiteral("&Connect"));
    GameConnect->setShortcut(Qt::Key_F2);
    GameInit = item(Game, QStringLiteral("GameInit"), QStringLiteral("&Initialize"));
    GameInit->setShortcut(Qt::Key_F3);
    GameQuit = item(Game, QStringLiteral("GameQuit"), QStringLiteral("&QUIT Game"));
    Game->addSeparator();
    GameRedial = item(Game, QStringLiteral("GameRedial"), QStringLiteral("&Redial"));
    GameRedial->setShortcut(Qt::Key_F5);
    // Redial and Stop Redial both start disabled, as no dialling is under way when the window is
    // built.
    GameRedial->setEnabled(false);
    GameStopRedial = item(Game, QStringLiteral("GameStopRedial"), QStringLiteral("Stop Redial"));
    GameStopRedial->setEnabled(false);
    Game->addSeparator();
    GameNewSession = item(Game, QStringLiteral("GameNewSession"), QStringLiteral("&New Session"));
    GameNewSession->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    GameWorlds = item(Game, QStringLiteral("GameWorlds"), QStringLiteral("&Worlds..."));

    // Two blank items push "&Help" to the right; neither does anything.
    none1 = addMenuBarSpacer(bar, QString(40, QLatin1Char(' ')), QStringLiteral("Spacer"));
    none1->setObjectName(QStringLiteral("none1"));
    none1->setEnabled(false);
    none = addMenuBarSpacer(bar, QString(26, QLatin1Char(' ')), QStringLiteral("Spacer"));
    none->setObjectName(QStringLiteral("none"));

    // Menus stand on the bar in the order they are added, so this one has to follow the two
    // spacers.
    Help = bar->addMenu(QStringLiteral("&Help"));
    Help->setObjectName(QStringLiteral("Help"));
    HelpAbout = item(Help, QStringLiteral("HelpAbout"), QStringLiteral("&About"));
    // Runs last, when all five menus are on the bar.
    nameMenusByTitle(bar);
}

}  // namespace tavolin
