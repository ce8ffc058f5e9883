#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "characters/key_stores.h"
#include "highlights/desktop_notifier.h"
#include "highlights/highlights_dialog.h"
#include "macros/form6.h"
#include "modem/worlds_window.h"
#include "players/player_list_window.h"
#include "room/picture_control.h"
#include "serial/port_dialog.h"
#include "session/input_line.h"
#include "session/lag_label.h"
#include "session/output_pause.h"
#include "session/output_view.h"
#include "session/review_window.h"
#include "session/session.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace tavolin {

class LogControls;
class ZoomControl;

// The session window: output box, input line, button bars, status strip and menus. It shows
// what the session tells and hands the player's actions to it; its controls' own behaviour
// lives in their classes (the input line, the lag field, the Edit commands, the output pause,
// the picture window's and the log's controls).
class Form1 : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int LastButtonIndex = 8;
    // The output box's width and font at the design size: what its characters per row follow.
    static constexpr int OutputBoxWidth = 8775;
    static constexpr double FixedFontPoints = 8.25;

    // The settings the session runs with are `settings`'s.
    explicit Form1(SettingsStore& settings, QWidget* parent = nullptr);
    ~Form1() override;

    // Shows the window, then the port dialog; the rest of start-up runs when it closes.
    void start();
    // Starts up as start() does, but opens the built-in modem without the port dialog and dials
    // `dialTarget` (a phonebook number or a host:port address, as the modem's ATDT takes it).
    // Without a port that is the built-in modem, the player is told and the port dialog comes.
    void startDialing(const QString& dialTarget);
    // Closes every file the session holds open and then the line, as Exit does before the
    // program ends.
    void shutDown();

    Session& session() { return session_; }
    const Session& session() const { return session_; }
    const OutputModel& outputModel() const { return session_.transcript().model(); }
    Form2* portDialog() const { return Form2_; }
    Form3* pictureWindow() const { return picture_.window(); }
    Form4* playerListWindow() const { return Form4_; }
    Form6* userMacros() const { return Form6_; }
    ReviewWindow* reviewWindow() const { return review_; }
    const SessionLog& logFile() const { return session_.log().file(); }
    // Where the connect dialog looks for the password key.
    KeyPlaces& keyPlaces() { return session_.calls().keyPlaces(); }
    const MacroPlayer& macroPlayer() const { return session_.macros().player(); }
    const Line& line() const { return session_.line(); }

    // Loads the current room's picture into the picture window and shows it without taking the
    // keyboard; true when there was one.
    bool LoadRoomPicture() { return picture_.LoadRoomPicture(); }

    // ---- Among several session windows ----
    // The serial device this window holds open; empty while it holds none or plays the
    // built-in modem, which every window may play.
    const QString& heldDevice() const { return heldDevice_; }
    // The serial devices other windows hold open: the port dialog marks their ports and
    // refuses them.
    void setDevicesHeldElsewhere(const QSet<QString>& devices);
    // The captions of every session's window, this one's among them: with more than one the
    // Window menu lists them, and the caption counts the lines that come while in the
    // background; with one the menu bar and the caption are the single window's.
    void showSessionWindows(const QStringList& captions);
    // The caption without the count of lines that came while in the background.
    const QString& caption() const { return caption_; }
    int unreadLines() const { return unreadLines_; }

    // The one-second tick of the game clock and the lag meter.
    void tick() { session_.tick(); }
    // Brings the output box up to date with everything received so far.
    void refreshOutput() { output_.refresh(); }
    // The clock the desktop notifications are paced by, from the next one made; the system's
    // steady clock unless set.
    void setNotificationClock(DesktopNotifier::Clock clock) {
        notificationClock_ = std::move(clock);
    }
    // Whether the phonebook's "Open=1" worlds are asked for once the start-up port dialog
    // closes; off unless set: only the program's first window asks, or each would ask again.
    void setOpensWorldsAtStartUp(bool opens) { opensWorldsAtStartUp_ = opens; }
    WorldsWindow* worldsWindow() const { return worlds_; }

    InputLine* Text1 = nullptr;        // input line
    QPlainTextEdit* Text2 = nullptr;   // output box; made first, the output view draws into it
    QPushButton* Command29 = nullptr;  // Send
    std::array<QPushButton*, 9> Command13{};  // quick commands
    std::array<QPushButton*, 9> Command14{};  // user macros
    std::array<QPushButton*, 13> Command1{};  // direction pad
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;    // game time
    QLabel* Label6 = nullptr;    // status
    LagLabel* Label7 = nullptr;  // lag
    QLabel* Label8 = nullptr;    // port
    QLabel* Label9 = nullptr;    // speed
    QLabel* Image1 = nullptr;    // status strip
    QTimer Timer1;

    QMenu* File = nullptr;
    QMenu* Edit = nullptr;
    QMenu* View = nullptr;
    QMenu* Game = nullptr;
    QMenu* Help = nullptr;
    QMenu* WindowMenu = nullptr;  // in the menu bar only while there are several session windows
    QAction* FileOpenLog = nullptr;
    QAction* FileCloseLog = nullptr;
    QAction* FileCOMSettings = nullptr;
    QAction* FileExit = nullptr;
    QAction* EditCopy = nullptr;
    QAction* EditClear = nullptr;
    QAction* EditPaste = nullptr;
    QAction* EditUserMacros = nullptr;
    QAction* EditHighlights = nullptr;
    QAction* ViewPlayerList = nullptr;
    QAction* ViewRoomInfo = nullptr;
    QAction* ViewPicture = nullptr;
    QAction* ViewDirections = nullptr;
    QAction* ViewTimer = nullptr;
    QAction* ViewColours = nullptr;
    QAction* ViewZoomIn = nullptr;
    QAction* ViewZoomOut = nullptr;
    QAction* ViewActualSize = nullptr;
    QAction* ViewEchoCommands = nullptr;
    QAction* ViewReview = nullptr;
    QAction* GameConnect = nullptr;
    QAction* GameInit = nullptr;
    QAction* GameQuit = nullptr;
    QAction* GameRedial = nullptr;
    QAction* GameStopRedial = nullptr;
    QAction* GameNewSession = nullptr;
    QAction* GameWorlds = nullptr;
    QAction* none1 = nullptr;
    QAction* none = nullptr;
    QAction* HelpAbout = nullptr;

signals:
    // The player asked for another session: an empty target opens it with the port dialog, as
    // at start-up, any other has it dial the target through the built-in modem at once.
    void newSessionWanted(const QString& dialTarget);
    // The serial device this window holds open changed.
    void heldDeviceChanged();
    // The caption without the count changed.
    void captionChanged();
    // The Window menu's entry `index` was chosen.
    void sessionWindowChosen(int index);
    // File > Exit with several sessions, the player agreeing: every session ends.
    void exitAllWanted();
    // The window was closed; its session has ended.
    void closed();

protected:
    // Activated, the window no longer counts the lines it was sent.
    void changeEvent(QEvent* event) override;
    // Closing the window ends its session as Exit does.
    void closeEvent(QCloseEvent* event) override;
    // Any key in the input line or the output box stops a redial that waits.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The quick commands' places in their bar.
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
    static constexpr int HideControlIndex = 12;  // the direction pad's Hide Control
    // The command that a direction pad button sends.
    static QString directionWord(int index);
    // The status strip's fields but the status size themselves to their texts.
    static void setFieldText(QLabel* field, const QString& text);
    // The session's status in its field, which ends where the port's begins: a text too long
    // for it is cut short, and the whole of it is the field's tool tip and description.
    void showStatus();

    // The layout: every control in its place, the menus, the window's place on the screen.
    void layOut();
    void buildControls();
    void buildMenus();
    // What the window works out in pixels beyond its controls' places, at the zoom: its size,
    // the lag field's rest and the fields that fit their texts.
    void fitZoom();
    // The window's size at the zoom: the client area's below a menu bar `menuHeight` high.
    static QSize clientSize(int menuHeight);
    static constexpr int ClientWidth = 9000;
    static constexpr int ClientHeight = 6330;
    // The wiring: the controls to the actions they start, the window to the session's signals.
    void connectControls();
    void connectMenus();
    void followSession();
    void showWindowAndPortDialog();
    // Loads the settings and zooms; `next` runs once a settings warning, if any, is closed.
    void startUp(std::function<void()> next);
    void dial(const QString& dialTarget);
    void setCaption(const QString& caption);
    void showCaption();
    // The caption from the world and the room: the world only among several windows, and only
    // a call of the built-in modem's (a serial line's port is in the status strip already).
    void showWorldCaption();
    // The world the captions and notifications name; empty with one window.
    QString shownWorld() const;
    void lineShown(bool lineEnd);
    void setHeldDevice(const QString& device);

    void showPortDialog(bool atStartUp);
    void openPort(const LineSettings& settings);
    void portDialogClosed(bool atStartUp);
    // The enabled marks, the pad and the caption for the session's state.
    void showState(SessionState state);
    void setButtonBarsEnabled(bool enabled);
    // Redial while the modem waits for a dial, Stop Redial while a dropped call waits for one.
    void showRedialState();

    void SendCommandLine();
    void FileMenuOpened();
    void FileExitClicked();
    void ViewTimerClicked();
    void ViewDirectionsClicked();
    void showDirections(bool shown);
    void directionClicked(int index);
    void quickCommandClicked(int index);
    void showRoomInfo();
    Form4& openPlayerListWindow();
    void openUserMacros();
    void openConnectDialog();
    void openHighlights();
    // Game > Worlds; its Dial plays the world here while the built-in modem waits for a dial,
    // otherwise in a new window.
    void openWorlds();
    void dialWorld(const QString& number);
    // A line with a highlight that notifies came: told on the desktop while the window is in
    // the background.
    void highlightNotified(const QString& line);
    // Opens the review window, made the first time.
    void openReview();
    QMessageBox* showWarning(const QString& text, const QString& title = QString());

    Session session_;
    OutputPane output_;
    PictureControl picture_;
    std::unique_ptr<OutputPause> outputPause_;
    LogControls* logControls_ = nullptr;
    ZoomControl* zoomControl_ = nullptr;
    bool directionsMarked_ = false;  // View > Directions' check mark
    QPointer<Form2> Form2_;
    QPointer<Form4> Form4_;
    QPointer<Form6> Form6_;
    QPointer<HighlightsDialog> highlightsDialog_;
    QPointer<WorldsWindow> worlds_;
    bool opensWorldsAtStartUp_ = false;
    // Made at the first notification, so that the desktop bus is asked only when needed.
    DesktopNotifier* notifier_ = nullptr;
    DesktopNotifier::Clock notificationClock_;
    QPointer<ReviewWindow> review_;
    QString heldDevice_;
    QSet<QString> devicesHeldElsewhere_;
    QString caption_;
    // The room the caption names; nothing before the server named one.
    std::optional<QString> roomShown_;
    int unreadLines_ = 0;
    int sessionWindowCount_ = 1;
};

}  // namespace tavolin
