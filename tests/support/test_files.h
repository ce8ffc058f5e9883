#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Whole files read and written in one go, for tests that need Qt Core alone.
namespace tavolin::testing {

// The file's bytes; a file that cannot be read gives a note that never equals real content.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll()
                                          : "(cannot read " + QFile::encodeName(path) + ')';
}

// Replaces the file's content with `content`; false when it could not be written in full.
inline bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

}  // namespace tavolin::testing
