#pragma once

#include <QDialog>
#include <array>

#include "players/player_list_reader.h"
#include "serial/line_sender.h"

class QLabel;
class QListView;
class QPushButton;

namespace tavolin {

class PlayerNameModel;
class WindowShowing;

// "Player List": who is in the room or on the server, in four sorted lists, and six buttons
// that act on the player picked in any of them. Modeless; "&Done" and Esc only hide it.
class Form4 : public QDialog {
    Q_OBJECT
public:
    enum Command { Look = 0, Where = 1, Laston = 2, WhoSp = 3, Pinfo = 4, Done = 5 };

    explicit Form4(LineSender& sender, QWidget* parent = nullptr);

    // The player the buttons act on; empty when none.
    const QString& SelectedPlayer() const { return SelectedPlayer_; }

    // The lists of a reply read to its end, in place of those shown; the heading too when the
    // reply gave one.
    void showLists(const PlayerLists& lists);
    void clearLists();
    void addName(PlayerList list, const QString& name);
    int count(PlayerList list) const;
    // Shows the names added since the last call.
    void flushLists();
    void setHeading(const QString& heading);
    // Shows the window, not modal, at the front, leaving the keyboard where it is: the lists
    // come with a reply, which the player may be typing through.
    void showWithoutFocus();

    QListView* list(PlayerList which) const { return lists_[index(which)]; }

    QLabel* Label1 = nullptr;  // heading
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QListView* AwakeList = nullptr;
    QListView* IdleList = nullptr;
    QListView* AsleepList = nullptr;
    QListView* PuppetList = nullptr;
    std::array<QPushButton*, 6> Command1{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc and the window's close both go through "&Done".
    void reject() override;

private:
    static std::size_t index(PlayerList which) { return static_cast<std::size_t>(which); }
    QListView* makeList(PlayerList which, int left, int top, int width, int height);
    void listSelectionChanged(PlayerList which);
    void commandClicked(int command);

    LineSender& sender_;
    WindowShowing* showing_ = nullptr;
    std::array<PlayerNameModel*, 4> models_{};
    std::array<QListView*, 4> lists_{};
    QString SelectedPlayer_;
    // The list whose selection changed last; SelectedPlayer follows it.
    PlayerList lastChanged_ = PlayerList::Awake;
};

}  // namespace tavolin
