#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/shared_state.h"
#include "characters/key_stores.h"
#include "log/session_log.h"
#include "macros/form6.h"
#include "macros/macro_player.h"
#include "macros/macro_recorder.h"
#include "players/player_list_window.h"
#include "room/picture_window.h"
#include "serial/line.h"
#include "serial/line_sender.h"
#include "serial/port_dialog.h"
#include "session/clock_and_lag.h"
#include "session/input_line.h"
#include "session/output_model.h"
#include "session/output_view.h"
#include "session/receive_path.h"
#include "session/send_history.h"

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace tavolin {

struct CertificatePrompt;

// The session window: output box, input line, button bars, status strip and menus.
class Form1 : public QMainWindow, public LineSender, private ReceiveSink {
    Q_OBJECT
public:
    static constexpr int LastButtonIndex = 8;

    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // Shows the window, then the port dialog; the rest of start-up runs when it closes.
    void start();
    // Closes every file the session holds open and then the line, as Exit does before the
    // program ends.
    void shutDown();

    SharedState& state() { return state_; }
    const OutputModel& outputModel() const { return outputModel_; }
    bool SessionReady() const;
    SessionState sessionState() const;
    Form2* portDialog() const { return Form2_; }
    Form3* pictureWindow() const { return Form3_; }
    Form4* playerListWindow() const { return Form4_; }
    Form6* userMacros() const { return Form6_; }
    const SessionLog& logFile() const { return logFile_; }
    // Where the connect dialog looks for the password key.
    KeyPlaces& keyPlaces() { return keyPlaces_; }
    const MacroPlayer& macroPlayer() const { return player_; }
    const Line& line() const { return *Comm1; }

    // Loads the current room's picture into the picture window and shows it; true when there
    // was one.
    bool LoadRoomPicture();

    // LineSender: the writing rule for every sender, the text in the line's character set.
    void SendText(const QString& text) override;
    void SendLine(const QString& text) override;
    bool ReachesServer() const override;

    // The one-second tick of the game clock and the lag meter.
    void tick();
    // Brings the output box up to date with everything received so far.
    void refreshOutput();

    InputLine* Text1 = nullptr;        // input line
    QPlainTextEdit* Text2 = nullptr;   // output box; made first, the output view draws into it
    QPushButton* Command29 = nullptr;  // Send
    std::array<QPushButton*, 9> Command13{};  // quick commands
    std::array<QPushButton*, 9> Command14{};  // user macros
    std::array<QPushButton*, 13> Command1{};  // direction pad
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;  // game time
    QLabel* Label6 = nullptr;  // status
    QLabel* Label7 = nullptr;  // lag
    QLabel* Label8 = nullptr;  // port
    QLabel* Label9 = nullptr;  // speed
    QLabel* Image1 = nullptr;  // status strip
    QTimer Timer1;

    QMenu* File = nullptr;
    QMenu* Edit = nullptr;
    QMenu* View = nullptr;
    QMenu* Game = nullptr;
    QMenu* Help = nullptr;
    QAction* FileOpenLog = nullptr;
    QAction* FileCloseLog = nullptr;
    QAction* FileCOMSettings = nullptr;
    QAction* FileExit = nullptr;
    QAction* EditCopy = nullptr;
    QAction* EditClear = nullptr;
    QAction* EditPaste = nullptr;
    QAction* EditUserMacros = nullptr;
    QAction* ViewPlayerList = nullptr;
    QAction* ViewRoomInfo = nullptr;
    QAction* ViewPicture = nullptr;
    QAction* ViewDirections = nullptr;
    QAction* ViewTimer = nullptr;
    QAction* GameConnect = nullptr;
    QAction* GameInit = nullptr;
    QAction* GameQuit = nullptr;
    QAction* none1 = nullptr;
    QAction* none = nullptr;
    QAction* HelpAbout = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    // Reads the settings file; returns a warning for the user, empty when all went well.
    QString loadSettings();
    void showWindowAndPortDialog();

    void showPortDialog(bool atStartUp);
    void openPort(const LineSettings& settings);
    // Makes `Comm1` the serial port or the built-in modem, as `device` says.
    void chooseLine(const QString& device);
    void useLine(std::unique_ptr<Line> line);
    void askAboutCertificate(const CertificatePrompt& prompt, std::function<void(bool)> answer);
    void portDialogClosed(bool atStartUp);
    void lineFailed(const QString& reason);
    // The call to the server.
    void carrierChanged(bool up);
    // Ends the session once the call is gone, after reading what came before its end.
    void endSessionWithCall();
    // Sends `text` as a line; true when it went on to the server, so that an answer is owed.
    bool sendToServer(const QString& text);

    void ReceiveText();
    // Reads what the line has waiting into the receive path; false when nothing was waiting.
    bool readWaiting();
    // What is done once for everything one received-data event brought.
    void finishReceiving();
    void SendCommandLine();
    void recordMacroLine(const QString& line);

    void FileMenuOpened();
    void FileExitClicked();
    void GameInitClicked();
    void Quit();
    // The window's part of leaving a ready session: pad, bars and session items off.
    void leaveSession();
    void HelpAboutClicked();

    void EditMenuOpened();
    void EditCopyClicked();
    void EditClearClicked();
    void EditPasteClicked();
    void ViewTimerClicked();
    void ViewDirectionsClicked();
    void resetLag();
    void setLagColour(const QColor& colour);
    void setLagCaption(const QString& text);

    void directionClicked(int index);
    void quickCommandClicked(int index);
    void requestPlayerList(const QString& command, int whoMode);
    void showRoomInfo();
    void switchLog();
    // The log controls: the log button's caption and, while the session is ready, the two
    // log items of the File menu.
    void showLogControls(bool logging);
    void closeLog();
    void logFailed();
    void showPicture();
    void ViewPictureClicked();
    Form3& openPictureWindow();
    Form4& openPlayerListWindow();
    void openUserMacros();
    void openConnectDialog();
    void playMacro(int key);

    void focusMoved(QWidget* now);
    void outputFocusChanged(bool focused);
    bool inputKeyPressed(QKeyEvent* event);
    void setStatus(const QString& text);
    // "Tavolin " and the version, the caption while no room is known.
    QString baseCaption() const;
    QMessageBox* showWarning(const QString& text, const QString& title = QString());
    void setButtonBarsEnabled(bool enabled);

    // ReceiveSink
    void showLine(const QString& text, bool lineEnd) override;
    void answerReceived(int lagSeconds) override;
    void roomChanged() override;
    // PlayerListSink
    void clearPlayerLists() override;
    void addPlayer(PlayerList list, const QString& name) override;
    int playerCount(PlayerList list) override;
    void setPlayerHeading(const QString& heading) override;
    void showPlayerList() override;
    QString statusText() const override;
    void setStatusText(const QString& text) override;

    SharedState state_ = initialSharedState();
    std::unique_ptr<Line> Comm1;
    OutputModel outputModel_;
    OutputView outputView_;
    ReceivePath receivePath_;
    SendHistory history_;
    CallState call_;
    // False while the modem's echo of what the program wrote is read: it is never logged.
    bool logReceived_ = true;
    QTimer outputRefresh_;
    QElapsedTimer lastRefresh_;
    QMetaObject::Connection focusFollower_;
    QPointer<Form2> Form2_;
    QPointer<Form3> Form3_;
    QPointer<Form4> Form4_;
    QPointer<Form6> Form6_;
    SessionLog logFile_;
    // The status text set while received text is read; the field shows the last one once the
    // event is done, so a long player list costs one update of the field, not one per line.
    std::optional<QString> receivedStatus_;
    QMap<int, QString> portDevices_;
    QList<std::pair<QString, QString>> phonebook_;
    QString editor_;  // "[Programs]" Editor=
    KeyPlaces keyPlaces_ = KeyPlaces::standard();
    MacroRecorder recorder_{state_.RecordingKey};
    MacroPlayer player_{*this};
};

}  // namespace tavolin
