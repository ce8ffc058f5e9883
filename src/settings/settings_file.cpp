#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "settings/own_files.h"
#include "settings/window_places.h"

namespace tavolin {

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView kLineEnd = "\r\n";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}
bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Walks a settings text line by line without copying it. Lines end in CR LF, LF or CR; a
// line end at the very end does not start another line.
class LineReader {
public:
    explicit LineReader(QByteArrayView text) : text_(text) {}

    bool next(QByteArrayView& line) {
        if (pos_ >= text_.size()) {
            return false;
        }
        qsizetype end = pos_;
        while (end < text_.size() && !isLineEnd(text_[end])) {
            ++end;
        }
        line = text_.sliced(pos_, end - pos_);
        pos_ = end;
        if (pos_ < text_.size()) {
            const bool crLf =
                text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n';
            pos_ += crLf ? 2 : 1;
        }
        return true;
    }

    // Where the next line begins.
    qsizetype position() const { return pos_; }

private:
    QByteArrayView text_;
    qsizetype pos_ = 0;
};

// Walks the sections of a settings text. A section begins at its header line; its entries are
// the lines after it up to the first empty line or the next header line. Lines outside every
// section are passed over.
class SectionReader {
public:
    explicit SectionReader(QByteArrayView text) : text_(text), lines_(text) {}

    // Moves to the next section; false when there is none.
    bool next() {
        QByteArrayView line;
        if (headerPending_) {
            header_ = pendingHeader_;
            headerPending_ = false;
        } else {
            do {
                if (!lines_.next(line)) {
                    return false;
                }
            } while (!isSectionHeaderLine(line));
            header_ = line;
        }
        const qsizetype begin = lines_.position();
        qsizetype end = begin;
        closedByEmptyLine_ = false;
        while (lines_.next(line)) {
            if (line.isEmpty()) {
                closedByEmptyLine_ = true;
                break;
            }
            if (isSectionHeaderLine(line)) {
                pendingHeader_ = line;
                headerPending_ = true;
                break;
            }
            end = lines_.position();
        }
        entries_ = text_.sliced(begin, end - begin);
        return true;
    }

    QByteArrayView header() const { return header_; }
    // The entry lines as written, line ends included.
    QByteArrayView entries() const { return entries_; }
    // False when the next header line or the end of the text ended the section.
    bool closedByEmptyLine() const { return closedByEmptyLine_; }

private:
    QByteArrayView text_;
    LineReader lines_;
    QByteArrayView header_;
    QByteArrayView entries_;
    QByteArrayView pendingHeader_;  // the header line that ended the last section
    bool headerPending_ = false;
    bool closedByEmptyLine_ = false;
};

// The sections of "key=value" lines, which the program reads line by line.
constexpr std::array<QByteArrayView, 9> kKeyValueHeaders{
    "[Ports]",       "[Programs]", "[Phonebook]",  "[Certificates]",     "[Charsets]",
    "[Port Dialog]", "[Options]",  "[Highlights]", window_places::Header};

bool isKeyValueSection(QByteArrayView header) {
    return std::find(kKeyValueHeaders.begin(), kKeyValueHeaders.end(), header) !=
           kKeyValueHeaders.end();
}

// A line of a "key=value" section that holds an entry; the others, comments (";" or "#" first)
// and notes without "=", are for the people who edit the file.
bool isKeyValueEntry(QByteArrayView line) {
    const QByteArrayView text = line.trimmed();
    return !text.isEmpty() && text.front() != ';' && text.front() != '#' && text.contains('=');
}

// The leading whole number of an index field; text that does not begin with one gives 0.
int leadingNumber(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // Only 0..8 are used, so the value is capped well above that instead of overflowing.
    int value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') {
            break;
        }
        value = std::min(value * 10 + (c - u'0'), 1000);
    }
    return negative ? -value : value;
}

void applyDirectoryEntry(const QString& field, LoadedSettings& settings) {
    const qsizetype equals = field.indexOf(u'=');
    if (equals < 1) {
        return;
    }
    qsizetype keyEnd = equals;
    while (keyEnd > 0 && isBlank(field.at(keyEnd - 1))) {
        --keyEnd;
    }
    qsizetype valueStart = equals + 1;
    while (valueStart < field.size() && isBlank(field.at(valueStart))) {
        ++valueStart;
    }
    const QString key = field.first(keyEnd);
    QString value = field.sliced(valueStart);
    if (!value.isEmpty() && !value.endsWith(u'/')) {
        value += u'/';
    }
    if (key == u"ProgramPath") {
        settings.ProgramPath = value;
    } else if (key == u"PicturePath") {
        settings.PicturePath = value;
    }
}

void readDirectories(FieldReader& reader, LoadedSettings& settings) {
    for (auto field = reader.readField(); field && !field->isEmpty(); field = reader.readField()) {
        applyDirectoryEntry(*field, settings);
    }
}

void readUserKeys(FieldReader& reader, LoadedSettings& settings) {
    auto index = reader.readField();
    while (index && !index->isEmpty() && !reader.atEnd()) {
        const auto caption = reader.readField();
        const int n = leadingNumber(*index);
        if (caption && n >= 0 && n < static_cast<int>(settings.userKeyCaptions.size())) {
            settings.userKeyCaptions[static_cast<std::size_t>(n)] = *caption;
        }
        index = reader.readField();
    }
}

void readOption(const QString& key, const QString& value, LoadedSettings& settings) {
    if (key == u"LogTimestamps") {
        settings.logTimestamps = value == u"1";
    } else if (key == u"Colours") {
        settings.colours = value != u"0";
    } else if (key == u"EchoCommands") {
        settings.echoCommands = value == u"1";
    } else if (key == u"ReviewLines") {
        bool number = false;
        const int reviewLines = value.toInt(&number);
        if (number && reviewLines >= 0) {
            settings.reviewLines = reviewLines;
        }
    } else if (key == u"Zoom") {
        bool whole = false;
        const int percent = value.toInt(&whole);
        settings.zoomPercent = whole ? std::optional<int>(percent) : std::nullopt;
    }
}

void readPlatformSections(QByteArrayView content, LoadedSettings& settings) {
    const QStringList portKeys{u"COM1"_s, u"COM2"_s, u"COM3"_s, u"COM4"_s};
    SectionReader sections(content);
    while (sections.next()) {
        const QByteArrayView header = sections.header();
        if (!isKeyValueSection(header)) {
            continue;
        }
        LineReader lines(sections.entries());
        QByteArrayView line;
        while (lines.next(line)) {
            if (!isKeyValueEntry(line)) {
                continue;
            }
            const QString entry = QString::fromUtf8(line);
            const qsizetype equals = entry.indexOf(u'=');
            const QString key = entry.first(equals).trimmed();
            const QString value = entry.sliced(equals + 1).trimmed();
            if (header == "[Ports]") {
                const qsizetype port = portKeys.indexOf(key);
                if (port >= 0 && !value.isEmpty()) {
                    settings.portDevices.insert(static_cast<int>(port), value);
                }
            } else if (header == "[Programs]" && key == u"Editor") {
                settings.editor = value;
            } else if (header == "[Phonebook]" && !key.isEmpty() && !value.isEmpty()) {
                settings.phonebook.append({key, value});
            } else if (header == "[Certificates]" && !key.isEmpty() && !value.isEmpty()) {
                settings.certificates.append({key, value});
            } else if (header == "[Charsets]" && !key.isEmpty() && !value.isEmpty()) {
                settings.charsets.append({key, value});
            } else if (header == SettingsFile::OptionsHeader) {
                readOption(key, value, settings);
            } else if (header == window_places::Header && !key.isEmpty()) {
                if (const std::optional<QPoint> place = readWindowPlace(value)) {
                    settings.windowPlaces.insert(key, *place);
                }
            } else if (header == SettingsFile::PortDialogHeader && key == u"Port") {
                if (const qsizetype port = portKeys.indexOf(value); port >= 0) {
                    settings.lastPortIndex = static_cast<int>(port);
                }
            }
        }
    }
}

// The entry lines of the first `header` section as written, their blanks kept: the section
// rewrite writes the same entries back, so they make that section again (the highlights'
// patterns, the phonebook's entries).
QStringList entryLinesOf(QByteArrayView content, QByteArrayView header) {
    QStringList entries;
    const std::optional<QByteArray> section = sectionText(content, header);
    if (!section) {
        return entries;
    }
    LineReader lines(*section);
    QByteArrayView line;
    while (lines.next(line)) {
        if (isKeyValueEntry(line)) {
            entries << QString::fromUtf8(line);
        }
    }
    return entries;
}

// The file that a rewrite of the settings file at `path` replaces: the file itself, or the
// file at the end of the links the user (or the system) made; nullopt, with `problem` set, for
// a link that another user made, which could make the user's save overwrite any file of theirs.
std::optional<QString> rewriteTarget(const QString& path, QString& problem) {
    const LinkEnd end = followOwnLinks(path);
    if (!end.otherUsersLink.isEmpty()) {
        problem =
            u"%1 is a link that another user made. Tavolin does not save through it: "
            "nothing was saved."_s.arg(QDir::toNativeSeparators(end.otherUsersLink));
        return std::nullopt;
    }
    if (!end.exists) {
        problem = u"Error Opening Input File"_s;
        return std::nullopt;
    }
    return end.path;
}

// Creates `path` for writing, only as a new file and never through a link. A regular file of
// the user's own in its place is what an interrupted save left behind and gives way; anything
// else there (a link, a folder, another user's file) makes it fail with EEXIST.
int createTemporary(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = createNewFile(path);
    if (fd >= 0 || errno != EEXIST) {
        return fd;
    }
    struct stat status {};
    const bool leftBehind = ::lstat(name.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
                            status.st_uid == ::geteuid();
    if (!leftBehind) {
        errno = EEXIST;
        return -1;
    }
    if (::unlink(name.constData()) != 0) {
        return -1;
    }
    return createNewFile(path);
}

// A rename is only safe from a crash once the directory holding it is on disk.
void syncDirectory(const QString& directory) {
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// One rewrite at a time of the settings file in a folder, across every window and every copy of
// the program. The lock is taken on the folder itself, where the new file is made and renamed
// into place: a lock on the settings file would stay on the old file that the rename replaces,
// and a lock file would be one more file in the player's folder, left there for good, and one
// more name at which another user could leave a link. The system lets the lock go when its
// descriptor closes, also when the program dies during a rewrite.
class FolderLock {
public:
    explicit FolderLock(const QString& directory)
        : fd_(::open(QFile::encodeName(directory).constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // A folder that cannot be opened for reading is still rewritten: the lock guards
        // against a second writer, the rewrite itself needs none.
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

}  // namespace

bool isSectionHeaderLine(QByteArrayView line) {
    if (line.size() < 3 || line.front() != '[' || line.back() != ']') {
        return false;
    }
    const QByteArrayView name = line.sliced(1, line.size() - 2);
    return !name.contains('[') && !name.contains(']') && !name.contains(',');
}

std::optional<QByteArray> sectionText(QByteArrayView content, QByteArrayView header) {
    SectionReader sections(content);
    while (sections.next()) {
        if (sections.header() == header) {
            return sections.entries().toByteArray();
        }
    }
    return std::nullopt;
}

QByteArray rewriteSection(QByteArrayView old, QByteArrayView header, const QStringList& entries) {
    QList<QByteArray> newLines;
    newLines.reserve(entries.size());
    for (const QString& entry : entries) {
        newLines.append(entry.toUtf8() + kLineEnd.toByteArray());
    }
    const bool keepsNotes = isKeyValueSection(header);

    QByteArray result;
    result.reserve(old.size() + header.size() + 4 * kLineEnd.size());
    LineReader lines(old);
    QByteArrayView line;
    bool found = false;
    bool more = lines.next(line);
    while (more) {
        result += line;
        result += kLineEnd;
        if (line != header || !isSectionHeaderLine(line)) {
            more = lines.next(line);
            continue;
        }
        found = true;
        // The old entries run to the first empty line, which goes with them, or to the next
        // header line, which stays: the same lines that the readers take as the section's.
        // Where the section keeps its notes, each old entry line makes way for the next new
        // entry, so that a comment stays beside the entry it was written for.
        qsizetype written = 0;
        while ((more = lines.next(line)) && !line.isEmpty() && !isSectionHeaderLine(line)) {
            if (!keepsNotes) {
                continue;
            }
            if (!isKeyValueEntry(line)) {
                result += line;
                result += kLineEnd;
            } else if (written < newLines.size()) {
                result += newLines.at(written++);
            }
        }
        for (; written < newLines.size(); ++written) {
            result += newLines.at(written);
        }
        result += kLineEnd;
        if (more && line.isEmpty()) {
            more = lines.next(line);
        }
    }
    if (!found && isSectionHeaderLine(header)) {
        // A section the file lacks is added at its end, after an empty line that closes the
        // section before it.
        if (!result.isEmpty() && !result.endsWith("\r\n\r\n")) {
            result += kLineEnd;
        }
        result += header;
        result += kLineEnd;
        for (const QByteArray& newLine : newLines) {
            result += newLine;
        }
        result += kLineEnd;
    }
    return result;
}

QByteArray rewriteEntry(QByteArrayView content, QByteArrayView header, const QString& key,
                        const QString& value) {
    const QString entry = key + u'=' + value;
    QStringList entries;
    bool replaced = false;
    if (const std::optional<QByteArray> section = sectionText(content, header)) {
        LineReader lines(*section);
        QByteArrayView line;
        while (lines.next(line)) {
            if (!isKeyValueEntry(line)) {
                continue;
            }
            const QString old = QString::fromUtf8(line);
            // A second entry of the key would be read after the new one, so it goes.
            if (old.first(old.indexOf(u'=')).trimmed() != key) {
                entries << old;
            } else if (!replaced) {
                entries << entry;
                replaced = true;
            }
        }
    }
    if (!replaced) {
        entries << entry;
    }
    return rewriteSection(content, header, entries);
}

FieldReader::FieldReader(QByteArray content) : content_(std::move(content)) {}

bool FieldReader::atEnd() const {
    return pos_ >= content_.size();
}

std::optional<QString> FieldReader::readField() {
    if (atEnd()) {
        return std::nullopt;
    }
    const qsizetype size = content_.size();
    while (pos_ < size && isBlank(content_.at(pos_))) {
        ++pos_;
    }
    qsizetype start = pos_;
    qsizetype end = pos_;
    const bool quoted = pos_ < size && content_.at(pos_) == '"';
    if (quoted) {
        start = pos_ + 1;
        end = content_.indexOf('"', start);
        if (end < 0) {
            end = size;
        }
        pos_ = std::min(end + 1, size);
    }
    // Whatever follows a closing quote up to the separator is not part of the field.
    while (pos_ < size && content_.at(pos_) != ',' && !isLineEnd(content_.at(pos_))) {
        ++pos_;
    }
    if (!quoted) {
        end = pos_;
    }
    if (pos_ < size) {
        const char separator = content_.at(pos_++);
        if (separator == '\r' && pos_ < size && content_.at(pos_) == '\n') {
            ++pos_;
        }
    }
    return QString::fromUtf8(QByteArrayView(content_).sliced(start, end - start));
}

SettingsFile::SettingsFile(QString directory) : directory_(std::move(directory)) {}

QString SettingsFile::path() const {
    return QDir(directory_).filePath(QLatin1String(FileName));
}

QByteArray SettingsFile::defaultContent() {
    return QByteArrayLiteral(
        "[Directories]\r\n"
        "ProgramPath=\r\n"
        "PicturePath=\r\n"
        "\r\n"
        "[Characters]\r\n"
        "\r\n"
        "[User Keys]\r\n"
        "\r\n");
}

LoadResult SettingsFile::LoadSettings() const {
    LoadResult result;
    LoadedSettings& settings = result.settings;
    settings.ProgramPath = directory_ + u'/';
    settings.PicturePath = settings.ProgramPath;

    QFile file(path());
    if (!file.exists()) {
        // Only as a new file: one that appeared meanwhile, or a link, is never written through.
        const int fd = createNewFile(path());
        if (fd < 0) {
            result.warning = u"The settings file %1 could not be created in %2:\n%3"_s.arg(
                QLatin1String(FileName), QDir::toNativeSeparators(directory_), systemError());
            return result;
        }
        QFile created;
        if (created.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            created.write(defaultContent());
            created.close();
        } else {
            ::close(fd);
        }
        if (!file.open(QIODevice::ReadOnly)) {
            result.warning = u"INI File not created."_s;
            return result;
        }
    } else if (!file.open(QIODevice::ReadOnly)) {
        // The file holds the user's characters: never replace it just because it cannot be read.
        result.warning = u"Cannot read the settings file %1: %2"_s.arg(
            QDir::toNativeSeparators(path()), file.errorString());
        return result;
    }
    readSettings(file.readAll(), settings);
    return result;
}

void readSettings(const QByteArray& content, LoadedSettings& settings) {
    SectionReader sections(content);
    // A "[Directories]" section that no empty line closes takes in the lines after it up to the
    // next empty line, headers included, and passes them over.
    bool passingOver = false;
    while (sections.next()) {
        if (passingOver) {
            passingOver = !sections.closedByEmptyLine();
            continue;
        }
        if (sections.header() == "[Directories]") {
            FieldReader reader(sections.entries().toByteArray());
            readDirectories(reader, settings);
            passingOver = !sections.closedByEmptyLine();
        } else if (sections.header() == "[User Keys]") {
            FieldReader reader(sections.entries().toByteArray());
            readUserKeys(reader, settings);
        }
    }
    readPlatformSections(content, settings);
    settings.highlights = entryLinesOf(content, SettingsFile::HighlightsHeader);
    settings.phonebookLines = entryLinesOf(content, "[Phonebook]");
}

QString SettingsFile::UpdateSettingsSection(const QString& header,
                                            const QStringList& entries) const {
    return rewriteFile(
        [&](const QByteArray& old) { return rewriteSection(old, header.toUtf8(), entries); });
}

QString SettingsFile::UpdateSettingsEntry(const QString& header, const QString& key,
                                          const QString& value) const {
    return rewriteFile(
        [&](const QByteArray& old) { return rewriteEntry(old, header.toUtf8(), key, value); });
}

QString SettingsFile::rewriteFile(
    const std::function<QByteArray(const QByteArray&)>& rewrite) const {
    QString linkProblem;
    const std::optional<QString> target = rewriteTarget(path(), linkProblem);
    if (!target) {
        return linkProblem;
    }
    // The file is read under the lock, so that what another writer saved meanwhile is kept.
    const FolderLock lock(QFileInfo(*target).absolutePath());
    // Without waiting: a named pipe in its place would hold the window.
    const int inputFd = ::open(QFile::encodeName(*target).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (inputFd < 0) {
        return u"Error Opening Input File"_s;
    }
    QFile input;
    struct stat original {};
    if (::fstat(inputFd, &original) != 0 || !S_ISREG(original.st_mode) ||
        !input.open(inputFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(inputFd);
        return u"Error Opening Input File"_s;
    }
    const QByteArray old = input.readAll();
    if (input.error() != QFileDevice::NoError) {
        return u"Error Reading Settings File: "_s + input.errorString();
    }
    input.close();

    // The old file stays whole until the new one is complete on disk; then one rename swaps them.
    const QString tempPath = QFileInfo(*target).dir().filePath(QLatin1String(TempFileName));
    const int fd = createTemporary(tempPath);
    if (fd < 0) {
        if (errno == EEXIST) {
            return u"Error Opening Output File\n%1 is in the way: it is a link, a folder or "
                   "another user's file, not one that Tavolin left behind. It was left alone, "
                   "and nothing was saved."_s.arg(QDir::toNativeSeparators(tempPath));
        }
        return u"Error Opening Output File"_s;
    }
    QFile output;
    if (!output.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(QFile::encodeName(tempPath).constData());
        return u"Error Opening Output File"_s;
    }
    // The file holds passwords: the new one is no more readable than the user's old one. One
    // that another user put there lends it no mode: it stays the user's alone.
    if (original.st_uid == ::geteuid()) {
        ::fchmod(fd, original.st_mode & 0777);
    }

    const QByteArray content = rewrite(old);
    QString failure;
    if (output.write(content) != content.size() || !output.flush()) {
        failure = output.errorString();
    } else if (::fsync(fd) != 0) {
        failure = systemError();
    }
    output.close();
    if (failure.isEmpty() && ::rename(QFile::encodeName(tempPath).constData(),
                                      QFile::encodeName(*target).constData()) != 0) {
        failure = systemError();
    }
    if (!failure.isEmpty()) {
        ::unlink(QFile::encodeName(tempPath).constData());
        return u"Error Writing Settings File: "_s + failure;
    }
    syncDirectory(QFileInfo(*target).absolutePath());
    return {};
}

FieldFault fieldFault(QStringView value) {
    for (const QChar c : value) {
        if (c == u',') {
            return FieldFault::Comma;
        }
        if (c == u'\r' || c == u'\n') {
            return FieldFault::LineBreak;
        }
    }
    if (value.startsWith(u'"')) {
        return FieldFault::LeadingQuote;
    }
    // Only quotes keep a leading blank, and they cannot hold a quote.
    if (!value.isEmpty() && isBlank(value.front()) && value.contains(u'"')) {
        return FieldFault::LeadingBlankAndQuote;
    }
    return FieldFault::None;
}

QString fieldFaultText(FieldFault fault) {
    switch (fault) {
        case FieldFault::Comma:
            return u"contain a comma (,)"_s;
        case FieldFault::LeadingQuote:
            return u"begin with a double quote (\")"_s;
        case FieldFault::LineBreak:
            return u"contain a line break"_s;
        case FieldFault::LeadingBlankAndQuote:
            return u"both begin with a blank and hold a double quote (\")"_s;
        case FieldFault::None:
            break;
    }
    return {};
}

std::optional<QString> fieldText(const QString& value) {
    if (value.startsWith(u'"')) {
        return std::nullopt;
    }
    const bool needsQuotes = (!value.isEmpty() && isBlank(value.front())) ||
                             std::any_of(value.begin(), value.end(), [](QChar c) {
                                 return c == u',' || c == u'\r' || c == u'\n';
                             });
    if (!needsQuotes) {
        return value;
    }
    if (value.contains(u'"')) {
        return std::nullopt;
    }
    return u'"' + value + u'"';
}

bool FileExists(const QString& path) {
    // Without waiting: opening a named pipe nobody writes to would hold the window.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    const bool readable = ::fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode);
    ::close(fd);
    return readable;
}

}  // namespace tavolin
