#pragma once

#include <QDialog>
#include <functional>

#include "log/session_log.h"

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace tavolin {

class DirectoryEntries;

// "Open Log File": the user picks a directory and a file name; an existing file is
// overwritten or appended to. The dialog hands the choice to its opener, and is accepted once
// the log is open.
class FileForm : public QDialog {
    Q_OBJECT
public:
    static constexpr auto DefaultPattern = "tvlog*.txt";
    static constexpr auto DefaultName = "tvlog001.txt";
    // Opens the log file chosen, and tells how that ended.
    using Opener = std::function<LogOpenResult(const LogRequest&)>;

    // Starts in `programPath`, or in `workingDirectory` (where the program was started) when
    // that is empty or cannot be shown.
    FileForm(Opener open, const QString& programPath, const QString& workingDirectory,
             QWidget* parent = nullptr);

    // The directory the lists show.
    const QString& path() const { return path_; }
    const QString& pattern() const { return pattern_; }

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;  // file name
    QListView* File1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;  // the directory, shortened to fit
    QListView* Dir1 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* Drive1 = nullptr;      // the mounted volumes
    QPushButton* Command1 = nullptr;  // OK
    QPushButton* Command2 = nullptr;  // Cancel

signals:
    // An open failed with a message; the log controls show the not-logging state again.
    void openFailed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Done = std::function<void(const LogOpenResult&)>;

    void buildControls();
    QFileSystemModel* newFileModel();
    void fillDrives();
    // Shows `directory` in the lists; returns 0 or the system's error number.
    int setPath(const QString& directory);
    void setPattern(const QString& pattern);
    void showPathLabel();
    void openHighlightedDirectory();
    // Switches to the drive at `index`, asking again while it fails, then runs `then`.
    void changeDrive(int index, const std::function<void()>& then);
    void OkClicked();
    void nameEntered();
    // Takes the box's text as a drive, a pattern or a directory after it failed as a name.
    void useAsDriveOrPattern(const QString& text);
    void finishEnteredText();
    void OpenLogFile(const QString& name, const Done& done);
    void openAs(const QString& name, SessionLog::Mode mode, const Done& done);

    Opener open_;
    QFileSystemModel* files_ = nullptr;
    QFileSystemModel* directories_ = nullptr;
    // What the two lists show: the entries of the directory shown.
    DirectoryEntries* fileEntries_ = nullptr;
    DirectoryEntries* directoryEntries_ = nullptr;
    QString path_;
    QString pattern_;
    int drivePosition_ = -1;
};

}  // namespace tavolin
