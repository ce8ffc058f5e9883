/*
 * Lets the user choose a log file from lists, by typed name, by pattern or by drive, and passes
 * the choice to an opener callback. Each change of directory goes through setPath, which checks
 * the target first and then updates path_, both lists, the name box and the path label together.
 * An open runs from OkClicked or nameEntered through OpenLogFile and openAs, and its outcome comes
 * back through a callback, because a question to the user may come in between. The event filter
 * decides whether Enter belongs to the name box, the directory list or the OK button.
 */
#include "log/log_file_dialog.h"

#include <dirent.h>

#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>

#include "log/directory_entries.h"
#include "settings/settings_file.h"
#include "ui/accessibility.h"
#include "ui/message_box.h"
#include "ui/plain_tool_tip.h"
#include "ui/twips.h"
#include "ui/window_look.h"

namespace tavolin {

namespace {

// 0 when `directory` can be listed, else the system's error number.
int listable(const QString& directory) {
    // Opening the directory tests in one step that it exists, is a directory and may be read.
    DIR* listing = ::opendir(QFile::encodeName(directory).constData());
    if (!listing) {
        return errno;
    }
    ::closedir(listing);
    return 0;
}

// The first file of `directory` matching `pattern` in the order the file list shows them.
QString firstMatchingFile(const QString& directory, const QString& pattern) {
    // The pattern is applied to plain files only, so a subdirectory with a matching name is not
    // offered as a log.
    QStringList names = QDir(directory).entryList({pattern}, QDir::Files);
    if (names.isEmpty()) {
        return {};
    }
    // Numeric mode compares runs of digits as numbers: "tvlog9.txt" comes before "tvlog10.txt",
    // where a plain comparison would put the "1" first.
    QCollator order;
    order.setNumericMode(true);
    order.setCaseSensitivity(Qt::CaseInsensitive);
    // Only the smallest name is needed, so the list is not sorted. The dereference relies on the
    // check for an empty list above.
    return *std::min_element(
        names.begin(), names.end(),
        [&order](const QString& a, const QString& b) { return order.compare(a, b) < 0; });
}

// Places a caption whose "&" letter moves the focus to `buddy`. adjustSize() keeps the position
// but replaces the given width and height with what the text needs, so `geometry` really fixes the
// top left corner.
QLabel* captionLabel(const QString& caption, QWidget* parent, QRect geometry, QWidget* buddy) {
    auto* label = new QLabel(caption, parent);
    label->setGeometry(geometry);
    label->adjustSize();
    label->setBuddy(buddy);
    return label;
}

}  // namespace

// The controls are built before the first setPath, which writes to the models, the name box and
// the path label. pattern_ is set even earlier, in the initializer list, because the file model
// built with the controls takes its name filter from it.
FileForm::FileForm(Opener open, const QString& programPath, const QString& workingDirectory,
                   QWidget* parent)
    : QDialog(parent), open_(std::move(open)), pattern_(QLatin1String(DefaultPattern)) {
    setObjectName(QStringLiteral("FileForm"));
    setWindowTitle(QStringLiteral("Open Log File"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(QRect(screenPlace(1710, 1860), QSize(pixels(4215), pixels(2595))));
    useDialogFont(*this);
    useGreyBackground(*this);
    buildControls();

    // An empty path is caught here because setPath would resolve it to the current directory and
    // report success.
    if (programPath.isEmpty() || setPath(programPath) != 0) {
        setPath(workingDirectory);
    }
    // This replaces the name of the first matching file, which setPath has just put in the box, so
    // it has to come after it.
    Text1->setText(QLatin1String(DefaultName));
    Text1->selectAll();
    // The drive to select is worked out from path_, so the directory must be set by now.
    fillDrives();
    // Shortened to fit, as after every change of directory, now that the drive is known.
    showPathLabel();
    Text1->setFocus();
}

// Builds the controls and their connections; the lists stay empty until setPath gives them a
// directory.
void FileForm::buildControls() {
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips(120, 360, 1935, 285));
    Text1->installEventFilter(this);

    files_ = newFileModel();
    File1 = new QListView(this);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setGeometry(twips(120, 720, 1935, 1200));
    fileEntries_ = new DirectoryEntries(files_, this);
    File1->setModel(fileEntries_);
    // Without this a double click would also be a request to edit the entry's name.
    File1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    File1->setAccessibleName(QStringLiteral("Files"));
    connect(File1, &QListView::clicked, this,
            [this](const QModelIndex& index) { Text1->setText(fileEntries_->fileName(index)); });
    // The first click of a double click has already copied the entry's name into the box, which is
    // where OkClicked reads it.
    connect(File1, &QListView::doubleClicked, this, &FileForm::OkClicked);

    directories_ = new QFileSystemModel(this);
    // ".." is left in the list, as the way to the directory above; only "." is dropped.
    directories_->setFilter(QDir::AllDirs | QDir::NoDot);
    directories_->sort(0);
    Dir1 = new QListView(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setGeometry(twips(2160, 720, 1935, 1155));
    directoryEntries_ = new DirectoryEntries(directories_, this);
    Dir1->setModel(directoryEntries_);
    Dir1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Dir1->setAccessibleName(QStringLiteral("Directories"));
    Dir1->installEventFilter(this);
    connect(Dir1, &QListView::doubleClicked, this, &FileForm::openHighlightedDirectory);

    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setGeometry(twips(120, 2160, 1935, 315));
    nameComboBox(Drive1, QStringLiteral("Drives"));
    // activated() is sent for the user's choices and not for setCurrentIndex(), so putting the
    // list back after a failed change does not start another one.
    connect(Drive1, &QComboBox::activated, this, [this](int index) { changeDrive(index, {}); });

    Label1 = captionLabel(QStringLiteral("&File:"), this, twips(120, 120, 375, 195), Text1);
    Label2 = captionLabel(QStringLiteral("&Path:"), this, twips(2160, 120, 465, 195), Dir1);
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(twips(2160, 360, 1935, 195));
    Label3->setTextFormat(Qt::PlainText);
    Label4 = captionLabel(QStringLiteral("Dri&ves:"), this, twips(120, 1920, 615, 195), Drive1);

    Command1 = new QPushButton(QStringLiteral("&OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twips(2280, 2040, 855, 375));
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &FileForm::OkClicked);
    Command2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(twips(3240, 2040, 855, 375));
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);

    QWidget::setTabOrder(Text1, File1);
    QWidget::setTabOrder(File1, Dir1);
    QWidget::setTabOrder(Dir1, Drive1);
    QWidget::setTabOrder(Drive1, Command1);
    QWidget::setTabOrder(Command1, Command2);
}

// Makes a file model for the current pattern_. Names that do not match are hidden, where the
// model's default would show them greyed out.
QFileSystemModel* FileForm::newFileModel() {
    auto* files = new QFileSystemModel(this);
    files->setFilter(QDir::Files);
    files->setNameFilterDisables(false);
    files->setNameFilters({pattern_});
    return files;
}

// Adds to the drive list without clearing it, so it is meant to run once, after path_ is set.
void FileForm::fillDrives() {
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady()) {
            Drive1->addItem(volume.rootPath());
        }
    }
    const QString here = QStorageInfo(path_).rootPath();
    drivePosition_ = Drive1->findText(here);
    // The volume that holds path_ may be missing from the list, for instance when it was not
    // reported as ready. It is then added at the end, so that drivePosition_ is a valid row from
    // here on.
    if (drivePosition_ < 0) {
        Drive1->addItem(here);
        drivePosition_ = Drive1->count() - 1;
    }
    Drive1->setCurrentIndex(drivePosition_);
}

// Nothing is changed until the target has proved listable, so on an error the dialog still shows
// the old directory and callers need not undo anything.
int FileForm::setPath(const QString& directory) {
    // Relative paths start from the process's current directory, and ".." is resolved in the text:
    // the ".." entry below "/var/log" arrives as "/var/log/.." and becomes "/var".
    const QString target = QDir::cleanPath(QDir::current().absoluteFilePath(directory));
    if (const int error = listable(target)) {
        return error;
    }
    path_ = target;
    // A file system model keeps each directory it was once shown among the entries of the one
    // above, whatever its filter; a fresh one lists the files of the new directory only.
    QFileSystemModel* previous = files_;
    files_ = newFileModel();
    // The list moves to the new model while the old one still exists. The directory is set
    // afterwards, because a newly set model lists nothing until then.
    fileEntries_->setSourceModel(files_);
    previous->deleteLater();
    fileEntries_->setDirectory(path_);
    directoryEntries_->setDirectory(path_);
    // The box becomes empty when no file matches; finishEnteredText later fills in the pattern for
    // text that was typed.
    Text1->setText(firstMatchingFile(path_, pattern_));
    showPathLabel();
    return 0;
}

// Filters the present file model in place. Models made by later directory changes pick the pattern
// up from pattern_.
void FileForm::setPattern(const QString& pattern) {
    pattern_ = pattern;
    files_->setNameFilters({pattern_});
    Text1->setText(pattern_);
}

void FileForm::showPathLabel() {
    Label3->setAccessibleDescription(path_);  // the directory in full
    const QFontMetrics metrics(Label3->font());
    if (metrics.horizontalAdvance(path_) <= Label3->width()) {
        Label3->setText(path_);
        // A tool tip left from an earlier, longer path would be wrong now.
        Label3->setToolTip({});
        return;
    }
    QString drive = Drive1->currentText();
    // The root "/" already ends in a slash, while a volume such as "/home" needs one before the
    // dots.
    if (!drive.endsWith(QLatin1Char('/'))) {
        drive += QLatin1Char('/');
    }
    // Estimates how many characters fit, less two. With a label 129 pixels wide and an "a" of 7
    // pixels, 129 / 7 - 2 is 16.4, so 16 characters are kept: on drive "/",
    // "/home/user/logs/session" becomes "/...ser/logs/session".
    auto tail = static_cast<qsizetype>(std::lround(
        static_cast<double>(Label3->width()) / metrics.horizontalAdvance(QLatin1Char('a')) - 2));
    // A very narrow label gives a negative count, for which right() would return the whole path.
    tail = std::max<qsizetype>(0, tail);
    // Letters wider than "a" take a shorter tail.
    QString shown = drive + QStringLiteral("...") + path_.right(tail);
    // Drops one character from the front of the tail at a time. At a tail of 0 the loop ends with
    // just the drive and the dots, even if these are still too wide.
    while (tail > 0 && metrics.horizontalAdvance(shown) > Label3->width()) {
        shown = drive + QStringLiteral("...") + path_.right(--tail);
    }
    Label3->setText(shown);
    setPlainToolTip(*Label3, path_);
}

// Serves both the double click and Enter in the directory list. A directory that cannot be listed
// leaves the dialog as it is.
void FileForm::openHighlightedDirectory() {
    const QModelIndex highlighted = Dir1->currentIndex();
    if (highlighted.isValid()) {
        setPath(directoryEntries_->filePath(highlighted));
    }
}

// `then` runs once per request: at once after a success, or after an answer other than Retry. A
// retry hands it on to the next attempt instead of running it.
void FileForm::changeDrive(int index, const std::function<void()>& then) {
    const int error = setPath(Drive1->itemText(index));
    if (error == 0) {
        // Recorded only after success, so this stays the row to return to when a later change
        // fails.
        drivePosition_ = index;
        if (then) {
            then();
        }
        return;
    }
    QMessageBox* box = newMessageBox(
        QMessageBox::Warning, QStringLiteral("Change Directory"), qt_error_string(error),
        QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, this);
    // The function has returned by the time the answer comes, so `index` and `then` are captured
    // by value. With the dialog as context, the connection ends if the dialog is destroyed first.
    connect(box, &QMessageBox::finished, this, [this, index, then](int answer) {
        if (answer == QMessageBox::Retry) {
            changeDrive(index, then);
            return;
        }
        // The directory never changed; only the drive list goes back.
        Drive1->setCurrentIndex(drivePosition_);
        if (then) {
            then();
        }
    });
    box->open();
}

// Opens the name in the box within the directory shown, unlike nameEntered, which takes the text
// as it stands. An empty box gives a path ending in "/", which is refused as a bad file name.
void FileForm::OkClicked() {
    // The root directory already ends in "/", so "/" and "a.txt" give "/a.txt", not "//a.txt".
    const QString separator = path_.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    const QString fullName = path_ + separator + Text1->text();
    OpenLogFile(fullName, [this, fullName](const LogOpenResult& result) {
        switch (result.kind) {
            case LogOpenResult::Opened:
                accept();
                return;
            // The dialog stays open without a message, so the user can correct the name or choose
            // another place. A cancelled overwrite question arrives here too.
            case LogOpenResult::BadFileName:
            case LogOpenResult::PathAccessError:
                return;
            case LogOpenResult::OtherError:
                break;
        }
        emit openFailed();
        openMessageBox(QMessageBox::Warning, fullName.toUpper(),
                       result.description + QStringLiteral(" (%1)").arg(result.number),
                       QMessageBox::Ok, this);
    });
}

void FileForm::nameEntered() {
    // The name as typed: without a directory it is taken in the current directory.
    const QString text = Text1->text();
    // The text is copied, because a question about an existing file can delay the result and the
    // box is not read again.
    OpenLogFile(text, [this, text](const LogOpenResult& result) {
        if (result.kind == LogOpenResult::Opened) {
            accept();
            return;
        }
        useAsDriveOrPattern(text);
    });
}

void FileForm::useAsDriveOrPattern(const QString& text) {
    // Without a colon indexOf() gives -1, so mid(0) below keeps the whole text. "/mnt/usb:*.log"
    // splits into the drive "/mnt/usb" and the rest "*.log".
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString rest = text.mid(colon + 1);
    // Runs after any change of drive, so path_ is read at that moment and the rest applies to the
    // directory then shown. An empty rest, as in "/mnt/usb:", asks for the drive alone.
    auto afterDrive = [this, rest] {
        if (!rest.isEmpty()) {
            // A slash is enough to make the rest a directory, whether or not it exists; without
            // one it must name an existing directory, or it becomes the pattern.
            const bool directory =
                rest.contains(QLatin1Char('/')) || QFileInfo(QDir(path_).filePath(rest)).isDir();
            if (directory) {
                setPath(
                    QDir(path_).filePath(rest));  // a directory that is not there changes nothing
            } else {
                setPattern(rest);
            }
        }
        finishEnteredText();
    };
    const int drive = colon >= 0 ? Drive1->findText(text.left(colon)) : -1;
    if (drive >= 0) {
        changeDrive(drive, afterDrive);
    } else {
        afterDrive();
    }
}

// The box is empty here when the new directory has no matching file. Selecting the text lets the
// next key typed replace it.
void FileForm::finishEnteredText() {
    if (Text1->text().isEmpty()) {
        Text1->setText(pattern_);
    }
    Text1->selectAll();
}

// Calls `done` once on each path: before returning for a refused or new name, or when the question
// about an existing file is answered.
void FileForm::OpenLogFile(const QString& name, const Done& done) {
    // A drive and a colon in front name a place on a drive, never a file.
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    const bool onDrive = colon >= 0 && Drive1->findText(name.left(colon)) >= 0;
    if (onDrive || SessionLog::refusesName(name)) {
        // EINVAL is turned into the BadFileName result, which callers treat as text that is no
        // file name.
        done(LogOpenResult::fromError(EINVAL));
        return;
    }
    if (!FileExists(name)) {
        // There is nothing to lose in a file that does not exist, so no question is asked.
        openAs(name, SessionLog::Mode::Overwrite, done);
        return;
    }
    QMessageBox* question =
        newMessageBox(QMessageBox::Warning, name.toUpper(),
                      QStringLiteral("FILE EXISTS:\n\nYes\tto overwrite it\nNo\tto append to it\n"
                                     "Cancel\tto abort."),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    question->setObjectName(QStringLiteral("FileExistsQuestion"));
    // Enter keeps what the log holds; throwing it away takes a choice of its own.
    question->setDefaultButton(QMessageBox::No);
    // `name` and `done` are references that may be gone when the answer comes, so the lambda keeps
    // copies.
    connect(question, &QMessageBox::finished, this, [this, name, done](int answer) {
        if (answer == QMessageBox::Yes) {
            openAs(name, SessionLog::Mode::Overwrite, done);
        } else if (answer == QMessageBox::No) {
            openAs(name, SessionLog::Mode::Append, done);
        } else {
            done(LogOpenResult::cancelled());
        }
    });
    question->open();
}

// Both the direct open and the answered question end here; the opener replies at once and its
// result goes straight to `done`.
void FileForm::openAs(const QString& name, SessionLog::Mode mode, const Done& done) {
    done(open_({name, mode}));
}

// OK's default state doubles as the mark for whether the name box has been typed in: a key other
// than Enter clears it, and losing the focus sets it again.
bool FileForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == Text1) {
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Untouched, the box leaves Enter to "&OK"; once typed in, Enter is its own.
                if (Command1->isDefault()) {
                    Command1->click();
                } else {
                    nameEntered();
                }
                // Enter is consumed, or the dialog would also act on it and could press a button.
                return true;
            }
            // The key itself still goes on to the box through the base class call below.
            Command1->setDefault(false);
        } else if (type == QEvent::FocusOut) {
            Command1->setDefault(true);
        }
    } else if (watched == Dir1) {
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                openHighlightedDirectory();
                return true;
            }
        } else if (type == QEvent::FocusIn) {
            // While the directory list has the focus, Enter opens a directory, so OK gives up
            // being the default button.
            Command1->setDefault(false);
        } else if (type == QEvent::FocusOut) {
            Command1->setDefault(true);
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tavolin
