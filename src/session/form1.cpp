/*
 * Joins the session to the main window: signals from the session become captions, enabled controls
 * and child windows, and the player's clicks and keys become session calls. Construction wires the
 * controls once; start or startDialing must follow, as they load the settings and bring the window
 * up. From then on showState decides which controls are live in a session state. Several menu
 * items only click the matching button, so one handler serves both. What concerns several windows
 * is asked for by signals, and showSessionWindows tells this window how many there are.
 */
#include "session/form1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "characters/form5.h"
#include "highlights/desktop_notifier.h"
#include "highlights/highlights_dialog.h"
#include "modem/modem.h"
#include "room/room_info_box.h"
#include "serial/port_descriptions.h"
#include "session/edit_commands.h"
#include "session/kept_places.h"
#include "session/layout_controls.h"
#include "session/log_controls.h"
#include "session/session_boxes.h"
#include "session/zoom_control.h"
#include "settings/settings_file.h"
#include "settings/window_places.h"
#include "ui/accessibility.h"
#include "ui/caret_rest.h"
#include "ui/enter_key.h"
#include "ui/message_box.h"
#include "ui/twips.h"

namespace tavolin {

namespace {

// COM 1 to COM 4.
constexpr int PortCount = 4;

// The device a serial port's path names, so that two paths to it are one port; a path the
// system cannot take (a control character in it) names only itself.
QString deviceIdentity(const QString& device) {
    if (std::any_of(device.begin(), device.end(), [](QChar c) { return c.unicode() < 32; })) {
        return device;
    }
    const QString canonical = QFileInfo(device).canonicalFilePath();
    // canonicalFilePath follows links and is empty for a path that does not exist, in which case
    // the path itself has to serve: /dev/ttyS0 and a link to it give the same text.
    return canonical.isEmpty() ? device : canonical;
}

}  // namespace

Form1::Form1(SettingsStore& settings, QWidget* parent)
    : QMainWindow(parent),
      Text2(new OutputBox),
      session_(settings),
      output_(*Text2, session_.transcript()),
      picture_(
          [this] {
              return PictureRoom{session_.settings().PicturePath(), session_.RoomRef(),
                                 session_.RoomName()};
          },
          [this](QWidget& window) {
              keepWindowPlace(window, session_, QLatin1String(window_places::Picture));
          },
          *this),
      outputPause_(std::make_unique<OutputPause>(*Text2, session_)) {
    // Laid out at the design size; start() zooms it as the settings say.
    setZoomPercent(Zoom::ActualSize);
    // connectControls has to run before followSession, which connects to the logControls_ made
    // there.
    layOut();
    connectControls();
    connectMenus();
    followSession();
    // The window owns it: an idle program wakes for the clock's tick, not for a blinking caret.
    new CaretRest(CaretRest::DefaultRestMilliseconds, this);
}

// Form4_ is this window's child; left to the base class's destructor it would go only after
// session_, a member, was already destroyed.
Form1::~Form1() {
    // Closing down and the widgets going away move the focus, which must not end a pause.
    outputPause_.reset();
    // Going before the session, the window can still tell it where the player left it.
    delete Form4_.data();
    shutDown();
}

// ---- Wiring ----

void Form1::connectControls() {
    connect(&Timer1, &QTimer::timeout, this, &Form1::tick);
    for (int i = 0; i <= LastButtonIndex; ++i) {
        const auto at = static_cast<std::size_t>(i);
        connect(Command13[at], &QPushButton::clicked, this, [this, i] { quickCommandClicked(i); });
        connect(Command14[at], &QPushButton::clicked, this, [this, i] {
            session_.playMacro(i);
            Text1->setFocus();
        });
    }
    for (int i = 0; i < static_cast<int>(Command1.size()); ++i) {
        connect(Command1[static_cast<std::size_t>(i)], &QPushButton::clicked, this,
                [this, i] { directionClicked(i); });
    }
    connect(Command29, &QPushButton::clicked, this, &Form1::SendCommandLine);
    // Send is the window's default button, in the output box as well.
    pressOnEnter(*Text1, *Command29);
    pressOnEnter(*Text2, *Command29);
    connect(Label7, &LagLabel::clicked, &session_, &Session::resetLag);

    logControls_ = new LogControls(session_, *Command13[Log], *FileOpenLog, *FileCloseLog, *this);
    connect(&picture_, &PictureControl::markChanged, ViewPicture, &QAction::setChecked);
    connect(&picture_, &PictureControl::pictureFound, Command13[Picture], &QWidget::setEnabled);
    connect(&picture_, &PictureControl::closed, this, [this] {
        activateWindow();
        Text1->setFocus();
    });
    connect(&picture_, &PictureControl::leftForProgram, this, [this] { Text1->setFocus(); });
}

void Form1::connectMenus() {
    connect(File, &QMenu::aboutToShow, this, &Form1::FileMenuOpened);
    // Both items click the log button, which switches the log either way; click() does nothing on
    // a disabled button, so the items obey the button's state.
    connect(FileOpenLog, &QAction::triggered, this, [this] { Command13[Log]->click(); });
    connect(FileCloseLog, &QAction::triggered, this, [this] { Command13[Log]->click(); });
    connect(FileCOMSettings, &QAction::triggered, this, [this] { showPortDialog(false); });
    connect(FileExit, &QAction::triggered, this, &Form1::FileExitClicked);

    auto* editing = new EditCommands(*Text2, *Text1, *EditCopy, *EditClear, *EditPaste, this);
    connect(Edit, &QMenu::aboutToShow, editing, &EditCommands::menuOpened);
    connect(EditCopy, &QAction::triggered, editing, &EditCommands::copy);
    connect(EditClear, &QAction::triggered, editing, &EditCommands::clear);
    connect(EditPaste, &QAction::triggered, editing, &EditCommands::paste);
    connect(EditUserMacros, &QAction::triggered, this, &Form1::openUserMacros);
    connect(EditHighlights, &QAction::triggered, this, &Form1::openHighlights);

    // The check marks change only through their own handlers, which run after this undoes the
    // menu's own toggle.
    for (QAction* checkable : {ViewPicture, ViewDirections, ViewTimer}) {
        // Qt calls slots in order of connection, so this has to stay ahead of the handlers
        // connected below. An unchecked item arrives here with `checked` true and is set back to
        // false; setChecked emits toggled, not triggered, so nothing runs twice.
        connect(checkable, &QAction::triggered, checkable,
                [checkable](bool checked) { checkable->setChecked(!checked); });
    }
    connect(ViewPlayerList, &QAction::triggered, this, [this] { Command13[Players]->click(); });
    connect(ViewRoomInfo, &QAction::triggered, this, [this] { Command13[Room]->click(); });
    connect(ViewPicture, &QAction::triggered, &picture_, &PictureControl::ViewPictureClicked);
    connect(ViewDirections, &QAction::triggered, this, &Form1::ViewDirectionsClicked);
    connect(ViewTimer, &QAction::triggered, this, &Form1::ViewTimerClicked);
    connect(ViewColours, &QAction::triggered, this,
            [this] { session_.options().setColours(!session_.options().colours()); });
    zoomControl_ =
        new ZoomControl(session_, *this, *ViewZoomIn, *ViewZoomOut, *ViewActualSize, this);
    connect(zoomControl_, &ZoomControl::zoomed, this, &Form1::fitZoom);
    connect(ViewEchoCommands, &QAction::triggered, this,
            [this] { session_.options().setEchoCommands(!session_.options().echoCommands()); });
    connect(ViewReview, &QAction::triggered, this, &Form1::openReview);

    connect(GameConnect, &QAction::triggered, this, &Form1::openConnectDialog);
    connect(GameInit, &QAction::triggered, &session_, &Session::Initialize);
    connect(GameQuit, &QAction::triggered, this, [this] { Command13[QuitGame]->click(); });
    connect(GameRedial, &QAction::triggered, &session_.calls(), &CallFollower::redial);
    connect(GameStopRedial, &QAction::triggered, &session_.calls(), &CallFollower::stopRedial);
    connect(GameNewSession, &QAction::triggered, this, [this] { emit newSessionWanted({}); });
    connect(GameWorlds, &QAction::triggered, this, &Form1::openWorlds);
    connect(Game, &QMenu::aboutToShow, this, &Form1::showRedialState);
    // eventFilter sees the keys of both boxes before they do, which is how it can swallow one.
    Text1->installEventFilter(this);
    Text2->installEventFilter(this);

    connect(HelpAbout, &QAction::triggered, this, [this] { openAboutBox(this); });
}

void Form1::followSession() {
    connect(&session_.macros().keys(), &MacroKeys::nameChanged, this,
            [this](int key, const QString& name) {
                Command14[static_cast<std::size_t>(key)]->setText(name);
            });
    connect(&session_.options(), &SessionOptions::coloursChanged, this, [this](bool on) {
        ViewColours->setChecked(on);
        output_.setColours(on);
    });
    connect(&session_.options(), &SessionOptions::echoCommandsChanged, ViewEchoCommands,
            &QAction::setChecked);
    connect(&session_.transcript(), &Transcript::highlightNotified, this,
            &Form1::highlightNotified);
    connect(&session_.transcript(), &Transcript::lineShown, this,
            [this](const QString&, bool lineEnd) { lineShown(lineEnd); });
    connect(&session_, &Session::statusChanged, this, [this] {
        showStatus();
        showRedialState();
        // A call coming up or ending is told in the status.
        showWorldCaption();
    });
    connect(&session_, &Session::stateChanged, this, &Form1::showState);
    connect(&session_, &Session::stateChanged, this, [this](SessionState state) {
        if (state == SessionState::PortClosed) {
            setHeldDevice({});
        }
    });
    connect(&session_, &Session::stateChanged, this, &Form1::showRedialState);
    connect(&session_, &Session::portChanged, this,
            [this](const QString& port, const QString& speed) {
                setFieldText(Label8, port);
                setFieldText(Label9, speed);
            });
    connect(&session_, &Session::roomChanged, this, [this](qint64, const QString& RoomName) {
        roomShown_ = withoutLayoutControls(RoomName);
        showWorldCaption();
        picture_.LoadRoomPicture();
    });
    connect(&session_, &Session::lagChanged, Label7, &LagLabel::showLag);
    connect(&session_, &Session::clockCaptionChanged, this,
            [this](const QString& caption) { setFieldText(Label3, caption); });
    connect(&session_, &Session::playerListsReady, this, [this](const PlayerLists& lists) {
        Form4& window = openPlayerListWindow();
        window.showLists(lists);
        // Lists without a heading only refill the window. With one it is also shown, without
        // taking the focus, so that typing goes on where it was.
        if (!lists.heading.isEmpty()) {
            window.showWithoutFocus();
        }
    });
    connect(&session_.log(), &LogKeeper::loggingChanged, logControls_,
            &LogControls::showLogControls);
    connect(&session_, &Session::warning, this,
            [this](const QString& text, const QString& title) { showWarning(text, title); });
    session_.calls().setCertificateAsker(
        [this](const CertificatePrompt& prompt, std::function<void(bool)> answer) {
            askAboutCertificate(this, prompt, std::move(answer));
        });
}

// ---- Start-up and the serial line ----

void Form1::start() {
    startUp([this] { showWindowAndPortDialog(); });
}

void Form1::startDialing(const QString& dialTarget) {
    // The target is copied into the closure, because with a warning on the screen the step runs
    // after this function has returned.
    startUp([this, dialTarget] {
        show();
        dial(dialTarget);
    });
}

// Common to both ways of starting: `next` runs at once, or when the warning about the settings
// file has been closed.
void Form1::startUp(std::function<void()> next) {
    roomShown_.reset();
    showWorldCaption();
    Timer1.start(1000);
    // The box and its font grow together with the zoom, so its row holds the same characters.
    session_.transcript().setCharsPerLine(
        OutputModel::charsPerLineFor(OutputBoxWidth, FixedFontPoints));
    // These wait for showState, which runs only when the session signals a state and so has not
    // turned them off yet.
    for (QAction* item : {FileOpenLog, FileCloseLog, EditUserMacros, ViewDirections, ViewPicture,
                          ViewRoomInfo, ViewPlayerList, GameInit, GameQuit}) {
        item->setEnabled(false);
    }
    const LoadResult loaded = session_.loadSettings();
    zoomControl_->apply();
    if (loaded.warning.isEmpty()) {
        next();
        return;
    }
    // A settings file that cannot be read is told first; the window and the port dialog follow.
    connect(showWarning(loaded.warning), &QMessageBox::finished, this, std::move(next));
}

// Dials without the port dialog: finds the built-in modem among the ports, opens it and sends ATDT
// with the target. A step that fails leaves its reason in `problem`, and the one warning at the
// end leads on to the port dialog.
void Form1::dial(const QString& dialTarget) {
    // A line end or another control character would end the dial and type a command of its own.
    const bool plain = !dialTarget.trimmed().isEmpty() &&
                       std::none_of(dialTarget.begin(), dialTarget.end(),
                                    [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    // The lowest matching port wins: the loop ends once modemPort is set, and -1 means none was
    // found.
    int modemPort = -1;
    for (int i = 0; i < PortCount && modemPort < 0; ++i) {
        if (isBuiltInModem(session_.settings().portDevice(i))) {
            modemPort = i;
        }
    }
    QString problem;
    if (!plain) {
        problem = QStringLiteral("\"%1\" cannot be dialed.").arg(dialTarget.simplified());
    } else if (modemPort < 0) {
        problem = QStringLiteral(
                      "No port in the [Ports] section of %1 is the built-in modem (COM2=modem): "
                      "choose the port to play.")
                      .arg(QLatin1String(SettingsFile::FileName));
    } else {
        LineSettings settings;
        settings.portIndex = modemPort;
        problem = session_.openPort(settings);
    }
    if (!problem.isEmpty()) {
        connect(showWarning(problem), &QMessageBox::finished, this,
                [this] { showPortDialog(true); });
        return;
    }
    Text1->setFocus();
    // Takes the place of portDialogClosed, which does not run when the dialog is skipped.
    session_.startUpPortChosen();
    session_.sendCommandLine(QStringLiteral("ATDT") + dialTarget);
}

void Form1::showWindowAndPortDialog() {
    show();
    showPortDialog(true);
}

QMessageBox* Form1::showWarning(const QString& text, const QString& title) {
    return openMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
}

// The dialog is made once and kept while it is only cancelled, so the next showing still has the
// user's choice; openPort drops it after a success.
void Form1::showPortDialog(bool atStartUp) {
    if (!Form2_) {
        Form2_ = new Form2(this);
        connect(Form2_, &Form2::openRequested, this, &Form1::openPort);
        LineSettings offered;
        offered.portIndex = session_.settings().portToOffer();
        Form2_->setSettings(offered);
    }
    // A device may have come or gone since the dialog was last shown.
    setDevicesHeldElsewhere(devicesHeldElsewhere_);
    // The dialog outlives a cancel, so the handler of the last showing is taken off first;
    // otherwise both would run, perhaps with different values of atStartUp.
    disconnect(Form2_, &QDialog::finished, this, nullptr);
    connect(Form2_, &QDialog::finished, this, [this, atStartUp] { portDialogClosed(atStartUp); });
    Form2_->open();
}

void Form1::setDevicesHeldElsewhere(const QSet<QString>& devices) {
    devicesHeldElsewhere_ = devices;
    if (!Form2_) {
        return;
    }
    QSet<int> inUse;
    for (int i = 0; i < PortCount; ++i) {
        const QString device = session_.settings().portDevice(i);
        // Ports are compared by identity, so `devices` must hold names as deviceIdentity gives
        // them. The built-in modem is never marked as in use, and an empty set spares the file
        // lookups.
        if (!devices.isEmpty() && !isBuiltInModem(device) &&
            devices.contains(deviceIdentity(device))) {
            inUse.insert(i);
        }
    }
    Form2_->showPorts(session_.settings().portDescriptions(), inUse);
}

void Form1::setHeldDevice(const QString& device) {
    // Without this test, a PortClosed signal with no device held would announce the empty name
    // again.
    if (device == heldDevice_) {
        return;
    }
    heldDevice_ = device;
    emit heldDeviceChanged();
}

void Form1::openPort(const LineSettings& settings) {
    const QString problem = session_.openPort(settings);
    if (problem.isEmpty()) {
        const QString device = session_.settings().portDevice(settings.portIndex);
        // The same device by another name is the same port.
        setHeldDevice(isBuiltInModem(device) ? QString() : deviceIdentity(device));
    }
    if (!problem.isEmpty()) {
        // The dialog stays with the user's choice, so another port can be tried.
        openMessageBox(QMessageBox::Warning, QString(), problem, QMessageBox::Ok, Form2_);
        return;
    }
    // OK unloads the dialog: the next showing starts from the initial choice again.
    Form2* dialog = Form2_;
    // Form2_ is emptied before accept(), whose finished signal runs portDialogClosed at once; from
    // here on a new showing makes a new dialog. deleteLater is needed because this runs inside the
    // dialog's own openRequested signal.
    Form2_ = nullptr;
    dialog->accept();
    dialog->deleteLater();
}

void Form1::portDialogClosed(bool atStartUp) {
    // However the dialog was left, typing goes to the input line; the output box, first in the
    // tab order, would pause the output.
    Text1->setFocus();
    // The finished signal comes after OK and Cancel alike, so start-up goes on even if no port was
    // opened.
    if (atStartUp) {
        session_.startUpPortChosen();
        // The worlds that open at start-up, each in a window of its own.
        const QStringList worlds = Phonebook(session_.settings().phonebook()).numbersToOpen();
        // An empty list stands in when this window is not the one to open worlds, so the loop does
        // nothing.
        for (const QString& number : opensWorldsAtStartUp_ ? worlds : QStringList()) {
            emit newSessionWanted(number);
        }
    } else if (session_.line().isOpen()) {
        FileCOMSettings->setEnabled(false);
    }
}

// ---- Session states ----

void Form1::showState(SessionState state) {
    if (state == SessionState::SessionReady) {
        // FileCloseLog is absent here though the list below turns it off: a ready session alone
        // does not mean that a log is open.
        for (QAction* item : {FileOpenLog, EditUserMacros, GameQuit, ViewDirections, ViewPicture,
                              ViewRoomInfo, ViewPlayerList}) {
            item->setEnabled(true);
        }
        GameInit->setEnabled(false);
        setButtonBarsEnabled(true);
        // Must follow setButtonBarsEnabled, which has just turned on the whole bar; the picture
        // button waits for pictureFound.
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
    // Outside a ready session there is no room to name, so the caption drops it until roomChanged
    // tells a new one.
    roomShown_.reset();
    showWorldCaption();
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

// ---- The player's actions ----

void Form1::SendCommandLine() {
    const QString text = Text1->lineText();
    // A line the server hid (a password) is not brought back by Up either.
    const bool hidden = session_.lineHidden();
    // Only a line the session accepted is remembered, but the box is emptied either way. `hidden`
    // was read before sending, so it tells of the state this line was typed in.
    if (session_.sendCommandLine(text) && !hidden) {
        Text1->remember(text);
    }
    Text1->clear();
}

void Form1::FileMenuOpened() {
    FileCOMSettings->setEnabled(!session_.line().isOpen());
}

void Form1::FileExitClicked() {
    // A single window may just close; with others open their owner has to end them all, so Yes
    // only emits exitAllWanted.
    if (sessionWindowCount_ <= 1) {
        shutDown();
        close();
        return;
    }
    QMessageBox* question = newMessageBox(
        QMessageBox::Question, QString(),
        QStringLiteral("End all %1 sessions and exit Tavolin?").arg(sessionWindowCount_),
        QMessageBox::Yes | QMessageBox::No, this);
    question->setDefaultButton(QMessageBox::No);
    connect(question, &QMessageBox::finished, this, [this](int answer) {
        if (answer == QMessageBox::Yes) {
            emit exitAllWanted();
        }
    });
    question->open();
}

void Form1::closeEvent(QCloseEvent* event) {
    shutDown();
    QMainWindow::closeEvent(event);
    emit closed();
}

void Form1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // ActivationChange comes on gaining and on losing activation; isActiveWindow() lets only the
    // gain clear the count.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && unreadLines_ != 0) {
        unreadLines_ = 0;
        showCaption();
    }
}

// ---- Among several session windows ----

void Form1::setCaption(const QString& caption) {
    // captionChanged is emitted only for a new text. showSessionWindows comes back here through
    // showWorldCaption, so a listener that answers the signal by calling it would otherwise go
    // round without end.
    const bool changed = caption != caption_;
    caption_ = caption;
    showCaption();
    if (changed) {
        emit captionChanged();
    }
}

// Builds the caption from up to three parts joined by " - ": the base, the world and the room. The
// world appears only while several windows are open and the session calls over the modem, the room
// only while roomShown_ is set.
void Form1::showWorldCaption() {
    QString caption = Session::baseCaption();
    if (const QString world = shownWorld(); !world.isEmpty() && session_.callsOverModem()) {
        caption += QStringLiteral(" - ") + withoutLayoutControls(world);
    }
    if (roomShown_) {
        caption += QStringLiteral(" - ") + *roomShown_;
    }
    setCaption(caption);
}

QString Form1::shownWorld() const {
    // One window alone keeps its caption and notifications as they always were.
    return sessionWindowCount_ > 1 ? session_.worldName() : QString();
}

void Form1::showCaption() {
    // The count is put in front for the title only: three unread lines give "(3) " and the
    // caption, while caption_ itself stays without it.
    setWindowTitle(unreadLines_ == 0 ? caption_
                                     : QStringLiteral("(%1) ").arg(unreadLines_) + caption_);
}

// Counts finished lines that came while the player was elsewhere; a piece of a line without its
// end is not counted, so a line shown in several pieces counts once.
void Form1::lineShown(bool lineEnd) {
    // One window alone keeps its caption as it always was.
    if (!lineEnd || sessionWindowCount_ <= 1) {
        return;
    }
    // The player in one of this window's own windows (the review, the player list) is here.
    for (const QWidget* active = QApplication::activeWindow(); active != nullptr;
         active = active->parentWidget() != nullptr ? active->parentWidget()->window() : nullptr) {
        // Each step goes from a window to the window of its parent, so a dialog over the review
        // would reach this one in two steps. With another program in front activeWindow() is null,
        // and the line counts as unread.
        if (active == this) {
            return;
        }
    }
    ++unreadLines_;
    showCaption();
}

// Takes one caption for each session window, this one's included, and rebuilds the Window menu
// from them; a chosen entry emits its index in that list.
void Form1::showSessionWindows(const QStringList& captions) {
    sessionWindowCount_ = static_cast<int>(captions.size());
    // shownWorld depends on the count just set, so the caption has to be made anew.
    showWorldCaption();
    QMenuBar* bar = menuBar();
    if (WindowMenu == nullptr) {
        WindowMenu = new QMenu(QStringLiteral("&Window"), this);
        WindowMenu->setObjectName(QStringLiteral("Window"));
        WindowMenu->setAccessibleName(QStringLiteral("Window"));
    }
    // Emptied, not deleted: the player may have it open while a caption changes.
    WindowMenu->clear();
    const bool listed = bar->actions().contains(WindowMenu->menuAction());
    if (sessionWindowCount_ <= 1) {
        if (listed) {
            bar->removeAction(WindowMenu->menuAction());
        }
        if (unreadLines_ != 0) {
            unreadLines_ = 0;
            showCaption();
        }
        return;
    }
    if (!listed) {
        bar->insertMenu(none1, WindowMenu);
    }
    for (int i = 0; i < sessionWindowCount_; ++i) {
        QString text = captions[i];
        // Qt reads a single & as the mark of a shortcut letter, so "R&D" as the second caption
        // becomes "&2 R&&D" and shows as "2 R&D". The caption is filled in last, so a %1 inside it
        // stays as it is.
        text.replace(u'&', QStringLiteral("&&"));
        QAction* entry = WindowMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(text));
        entry->setObjectName(QStringLiteral("WindowSession%1").arg(i + 1));
        // The digit keys end at 9, so a tenth window gets an entry without a shortcut.
        if (i < 9) {
            entry->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)));
        }
        connect(entry, &QAction::triggered, this, [this, i] { emit sessionWindowChosen(i); });
    }
}

// Leaving by the menu gets here three times, from FileExitClicked, closeEvent and the destructor,
// so the session's shutDown must bear being repeated.
void Form1::shutDown() {
    session_.shutDown();
}

void Form1::ViewTimerClicked() {
    // The clock is asked, not the item, whose mark connectMenus has already set back.
    const bool on = !session_.clock().running();
    ViewTimer->setChecked(on);
    session_.switchClock(on);
}

void Form1::ViewDirectionsClicked() {
    showDirections(!directionsMarked_);
}

// Sets the frame, the check mark and directionsMarked_ together and the button the opposite way,
// so it is off while the frame is up.
void Form1::showDirections(bool shown) {
    Frame1->setVisible(shown);
    Command13[Direction]->setEnabled(!shown);
    ViewDirections->setChecked(shown);
    directionsMarked_ = shown;
}

void Form1::directionClicked(int index) {
    // One button of the array hides the frame and sends nothing; the others send the word for
    // their index, each counted as a command that is owed a reply.
    if (index == HideControlIndex) {
        showDirections(false);
    } else {
        session_.send(directionWord(index), {.countsAsReply = true});
    }
    Text1->setFocus();
}

// Serves the buttons and, through click(), the menu items that share them. The focus then returns
// to the input line, except after the picture, which keeps it.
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
            showDirections(true);
            break;
        case Log:
            logControls_->switchLog();
            break;
        case Picture:
            picture_.showPicture();
            return;  // the focus stays with the picture
        case GoHome:
            session_.send(QStringLiteral("gohome"), {});
            break;
        case QuitGame:
            session_.Quit();
            break;
        default:
            break;
    }
    Text1->setFocus();
}

// ---- The other windows ----

void Form1::showRoomInfo() {
    QMessageBox* box = openRoomInfo(this, session_.RoomName(), session_.RoomRef());
    connect(box, &QMessageBox::finished, this, [this] {
        activateWindow();
        Text1->setFocus();
    });
}

Form4& Form1::openPlayerListWindow() {
    if (!Form4_) {
        Form4_ = new Form4(session_, this);
        keepWindowPlace(*Form4_, session_, QLatin1String(window_places::PlayerList));
    }
    return *Form4_;
}

void Form1::openUserMacros() {
    // One that is closing (after starting a recording) is not brought back.
    if (Form6_ && Form6_->isVisible()) {
        Form6_->show();
        Form6_->raise();
        Form6_->activateWindow();
        return;
    }
    Form6_ = new Form6(session_.macros().keys(), session_.macros().recorder(),
                       session_.settings().ProgramPath(), session_.settings().editor(), this);
    Form6_->start();
}

// Called when the Game menu opens and at every status or state signal, so the items stay right
// even while the menu is open.
void Form1::showRedialState() {
    GameRedial->setEnabled(session_.calls().canRedial());
    GameStopRedial->setEnabled(session_.calls().redialPending());
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == Text2 || watched == Text1) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The output box pages through its own rows; the input line has none, and goes back
        // into what came with PageUp as well.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Shift+PageUp opens the review from both boxes, plain PageUp from the input line only.
        // The keypad flag was masked out, so PageUp on the keypad counts as well.
        const bool back =
            modifiers == Qt::ShiftModifier || (watched == Text1 && modifiers == Qt::NoModifier);
        // While a redial is pending, PageUp is left to the test below, where it stops the redial
        // like other keys.
        if (key->key() == Qt::Key_PageUp && back && !session_.calls().redialPending()) {
            openReview();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && session_.calls().redialPending()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // A modifier pressed alone does not stop the redial; in Shift+A it is the A that does, and
        // no letter appears.
        const bool modifier = key == Qt::Key_Shift || key == Qt::Key_Control ||
                              key == Qt::Key_Alt || key == Qt::Key_Meta || key == Qt::Key_AltGr;
        if (!modifier) {
            // The key was for stopping: it types nothing.
            session_.calls().stopRedial();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::openReview() {
    // One review window is kept and shown again. coloursChanged tells only of later changes, so
    // the present value has to be set by hand first.
    if (!review_) {
        review_ = new ReviewWindow(session_.transcript(), Text2->font(), this);
        review_->setColours(session_.options().colours());
        connect(&session_.options(), &SessionOptions::coloursChanged, review_,
                &ReviewWindow::setColours);
    }
    review_->present();
}

void Form1::openConnectDialog() {
    auto* dialog =
        new Form5(session_.settings().store(), session_, session_.calls().keyPlaces(), this);
    dialog->start();
}

// ---- Highlights ----

void Form1::openWorlds() {
    if (!worlds_) {
        worlds_ = new WorldsWindow(session_.settings().store(), this);
        worlds_->setAttribute(Qt::WA_DeleteOnClose);
        connect(worlds_, &WorldsWindow::dialRequested, this, &Form1::dialWorld);
        connect(worlds_, &WorldsWindow::worldsSaved, &session_, &Session::reloadPhonebook);
    }
    worlds_->show();
    worlds_->raise();
    worlds_->activateWindow();
}

void Form1::dialWorld(const QString& number) {
    const auto* builtIn = qobject_cast<const Modem*>(&session_.line());
    // This window dials only over the built-in modem, ready and without a call; for another kind
    // of line the cast gives null. Otherwise a new session is asked for, so a running call is not
    // disturbed.
    if (builtIn == nullptr || !builtIn->readyToDial() || builtIn->hasCarrier()) {
        emit newSessionWanted(number);
        return;
    }
    session_.send(QStringLiteral("ATDT") + number, SendOptions{.echo = SendOptions::Echo::Never});
    activateWindow();
    Text1->setFocus();
}

void Form1::openHighlights() {
    if (highlightsDialog_) {
        highlightsDialog_->raise();
        highlightsDialog_->activateWindow();
        return;
    }
    highlightsDialog_ = new HighlightsDialog(session_.options().highlights(),
                                             session_.options().highlightProblems(), this);
    highlightsDialog_->setAttribute(Qt::WA_DeleteOnClose);
    HighlightsDialog* dialog = highlightsDialog_;
    // Changes take effect only on OK: the dialog is given the present highlights and its own are
    // read back when it is accepted.
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { session_.options().setHighlights(dialog->highlights()); });
    connect(dialog, &QDialog::finished, this, [this] { Text1->setFocus(); });
    dialog->open();
}

void Form1::highlightNotified(const QString& line) {
    if (isActiveWindow()) {
        return;
    }
    // Made at the first notification, so the session bus is not asked for before a highlight needs
    // it.
    if (notifier_ == nullptr) {
        notifier_ = new DesktopNotifier(QDBusConnection::sessionBus(), this, notificationClock_);
        connect(notifier_, &DesktopNotifier::unavailable, this, [this](const QString& why) {
            showWarning(QStringLiteral("No desktop notification service answered: highlights "
                                       "that notify only mark the window while it is in the "
                                       "background.\n\n%1")
                            .arg(why));
        });
    }
    notifier_->notify(DesktopNotifier::summaryFor(withoutLayoutControls(shownWorld())),
                      withoutLayoutControls(line));
    // Asks for attention to the window whether or not the notification arrives.
    QApplication::alert(this);
}

}  // namespace tavolin
