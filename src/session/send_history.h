#pragma once

#include <QString>
#include <QStringList>

namespace tavolin {

// The lines sent from the input line, for recalling them with Up and Down.
class SendHistory {
public:
    static constexpr qsizetype MaxLines = 100;

    void add(const QString& line);
    // The line before / after the one recalled last. The unsent `current` text is kept, so
    // that going down past the newest line gives it back.
    QString previous(const QString& current);
    QString next();

private:
    QStringList lines_;
    qsizetype position_ = 0;
    QString draft_;
};

}  // namespace tavolin
