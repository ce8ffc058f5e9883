#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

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

private:
    QByteArrayView text_;
    qsizetype pos_ = 0;
};

// A line such as "[Characters]": where one section's entries surely end.
bool isSectionHeader(QByteArrayView line) {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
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

// Reads the "key=value" lines, trimmed, of every section headed by one of `headers`; `apply`
// gets the header's index, the key and the value.
template <typename Apply>
void readKeyValueSections(QByteArrayView content, std::initializer_list<QByteArrayView> headers,
                          Apply apply) {
    LineReader lines(content);
    QByteArrayView line;
    int section = -1;
    while (lines.next(line)) {
        if (line.isEmpty()) {
            section = -1;
            continue;
        }
        if (section < 0 || isSectionHeader(line)) {
            const auto found = std::find(headers.begin(), headers.end(), line);
            section = found == headers.end() ? -1 : static_cast<int>(found - headers.begin());
            continue;
        }
        const QString entry = QString::fromUtf8(line);
        const qsizetype equals = entry.indexOf(u'=');
        if (equals >= 0) {
            apply(section, entry.first(equals).trimmed(), entry.sliced(equals + 1).trimmed());
        }
    }
}

void readPlatformSections(QByteArrayView content, LoadedSettings& settings) {
    enum { Ports, Programs, Phonebook, Certificates };
    const QStringList portKeys{u"COM1"_s, u"COM2"_s, u"COM3"_s, u"COM4"_s};
    readKeyValueSections(
        content, {"[Ports]", "[Programs]", "[Phonebook]", "[Certificates]"},
        [&](int section, const QString& key, const QString& value) {
            if (section == Ports) {
                const qsizetype port = portKeys.indexOf(key);
                if (port >= 0 && !value.isEmpty()) {
                    settings.portDevices.insert(static_cast<int>(port), value);
                }
            } else if (section == Programs && key == u"Editor") {
                settings.editor = value;
            } else if (section == Phonebook && !key.isEmpty() && !value.isEmpty()) {
                settings.phonebook.append({key, value});
            } else if (section == Certificates && !key.isEmpty() && !value.isEmpty()) {
                settings.certificates.append({key, value});
            }
        });
}

// A rename is only safe from a crash once the directory holding it is on disk.
void syncDirectory(const QString& directory) {
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

QByteArray rewriteSection(QByteArrayView old, QByteArrayView header, const QStringList& entries) {
    QByteArray section;
    for (const QString& entry : entries) {
        section += entry.toUtf8();
        section += kLineEnd;
    }
    section += kLineEnd;

    QByteArray result;
    result.reserve(old.size() + section.size() + header.size() + 4 * kLineEnd.size());
    LineReader lines(old);
    QByteArrayView line;
    bool found = false;
    bool more = lines.next(line);
    while (more) {
        result += line;
        result += kLineEnd;
        if (line != header) {
            more = lines.next(line);
            continue;
        }
        found = true;
        // The old entries run through the first empty line, which goes with them. A section
        // whose empty line is missing ends where the next one begins: that header stays.
        while ((more = lines.next(line)) && !line.isEmpty() && !isSectionHeader(line)) {
        }
        if (more && line.isEmpty()) {
            more = lines.next(line);
        }
        result += section;
    }
    if (!found) {
        // A section the file lacks is added at its end, after an empty line that closes the
        // section before it.
        if (!result.isEmpty() && !result.endsWith("\r\n\r\n")) {
            result += kLineEnd;
        }
        result += header;
        result += kLineEnd;
        result += section;
    }
    return result;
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
        // NewOnly: a file that appeared meanwhile is never truncated.
        QFile created(path());
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            result.warning = u"The settings file %1 could not be created in %2:\n%3"_s.arg(
                QLatin1String(FileName), QDir::toNativeSeparators(directory_),
                created.errorString());
            return result;
        }
        created.write(defaultContent());
        created.close();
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
    FieldReader reader(content);
    while (const auto field = reader.readField()) {
        if (*field == u"[Directories]") {
            readDirectories(reader, settings);
        } else if (*field == u"[User Keys]") {
            readUserKeys(reader, settings);
        }
    }
    readPlatformSections(content, settings);
}

QString SettingsFile::UpdateSettingsSection(const QString& header,
                                            const QStringList& entries) const {
    QFile input(path());
    if (!input.open(QIODevice::ReadOnly)) {
        return u"Error Opening Input File"_s;
    }
    const QByteArray old = input.readAll();
    if (input.error() != QFileDevice::NoError) {
        return u"Error Reading Settings File: "_s + input.errorString();
    }

    // The old file stays whole until the new one is complete on disk; then one rename swaps them.
    const QString tempPath = QDir(directory_).filePath(QLatin1String(TempFileName));
    QFile output(tempPath);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return u"Error Opening Output File"_s;
    }
    // The file holds passwords: the new one is no more readable than the old one.
    output.setPermissions(input.permissions());
    input.close();

    const QByteArray content = rewriteSection(old, header.toUtf8(), entries);
    QString failure;
    if (output.write(content) != content.size() || !output.flush()) {
        failure = output.errorString();
    } else if (::fsync(output.handle()) != 0) {
        failure = systemError();
    }
    output.close();
    if (failure.isEmpty() && ::rename(QFile::encodeName(tempPath).constData(),
                                      QFile::encodeName(path()).constData()) != 0) {
        failure = systemError();
    }
    if (!failure.isEmpty()) {
        output.remove();
        return u"Error Writing Settings File: "_s + failure;
    }
    syncDirectory(QFileInfo(path()).absolutePath());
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
    return value.startsWith(u'"') ? FieldFault::LeadingQuote : FieldFault::None;
}

QString fieldFaultText(FieldFault fault) {
    switch (fault) {
        case FieldFault::Comma:
            return u"contain a comma (,)"_s;
        case FieldFault::LeadingQuote:
            return u"begin with a double quote (\")"_s;
        case FieldFault::LineBreak:
            return u"contain a line break"_s;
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
