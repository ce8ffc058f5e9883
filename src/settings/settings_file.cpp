#include "settings/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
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

// Lines end in CR LF, LF or CR; a line end at the very end does not start another line.
QList<QByteArray> splitLines(const QByteArray& content) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < content.size()) {
        const char c = content.at(i);
        if (!isLineEnd(c)) {
            ++i;
            continue;
        }
        lines.append(content.sliced(start, i - start));
        i += (c == '\r' && i + 1 < content.size() && content.at(i + 1) == '\n') ? 2 : 1;
        start = i;
    }
    if (start < content.size()) {
        lines.append(content.sliced(start));
    }
    return lines;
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

// The "key=value" lines, trimmed, of every section headed by `header`.
QList<std::pair<QString, QString>> keyValueEntries(const QList<QByteArray>& lines,
                                                   QByteArrayView header) {
    QList<std::pair<QString, QString>> entries;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i) != header) {
            continue;
        }
        while (++i < lines.size() && !lines.at(i).isEmpty()) {
            const QString line = QString::fromUtf8(lines.at(i));
            const qsizetype equals = line.indexOf(u'=');
            if (equals >= 0) {
                entries.append({line.first(equals).trimmed(), line.sliced(equals + 1).trimmed()});
            }
        }
    }
    return entries;
}

void readPlatformSections(const QByteArray& content, LoadedSettings& settings) {
    const QList<QByteArray> lines = splitLines(content);
    const QStringList portKeys{u"COM1"_s, u"COM2"_s, u"COM3"_s, u"COM4"_s};
    for (const auto& [key, value] : keyValueEntries(lines, "[Ports]")) {
        const qsizetype port = portKeys.indexOf(key);
        if (port >= 0 && !value.isEmpty()) {
            settings.portDevices.insert(static_cast<int>(port), value);
        }
    }
    for (const auto& [key, value] : keyValueEntries(lines, "[Programs]")) {
        if (key == u"Editor") {
            settings.editor = value;
        }
    }
}

QByteArray rewrittenContent(const QByteArray& old, const QByteArray& header,
                            const QStringList& entries) {
    const QList<QByteArray> lines = splitLines(old);
    QByteArray result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        result += lines.at(i);
        result += kLineEnd;
        if (lines.at(i) != header) {
            continue;
        }
        // The old entries run through the first empty line, which goes with them.
        while (++i < lines.size() && !lines.at(i).isEmpty()) {
        }
        for (const QString& entry : entries) {
            result += entry.toUtf8();
            result += kLineEnd;
        }
        result += kLineEnd;
    }
    return result;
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
            result.warning = created.errorString();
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
    const QByteArray content = file.readAll();

    FieldReader reader(content);
    while (const auto field = reader.readField()) {
        if (*field == u"[Directories]") {
            readDirectories(reader, settings);
        } else if (*field == u"[User Keys]") {
            readUserKeys(reader, settings);
        }
    }
    readPlatformSections(content, settings);
    return result;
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

    const QByteArray content = rewrittenContent(old, header.toUtf8(), entries);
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

bool FileExists(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

}  // namespace tavolin
