#include "serial/wipe.h"

#include <sodium.h>

namespace tavolin {

namespace {

// A literal's text lies in read-only memory and is no one's to clear.
template <typename Data>
void clearBlock(Data& data) {
    if (!data.isMutable()) {
        return;
    }
    auto* begin = data.data() - data.freeSpaceAtBegin();
    const auto units = data.freeSpaceAtBegin() + data.size + data.freeSpaceAtEnd();
    sodium_memzero(begin, static_cast<std::size_t>(units) * sizeof(*begin));
}

}  // namespace

void wipe(QByteArray& bytes) {
    if (!bytes.data_ptr().isShared()) {
        clearBlock(bytes.data_ptr());
    }
    bytes = QByteArray();
}

void wipe(QString& text) {
    if (!text.data_ptr().isShared()) {
        clearBlock(text.data_ptr());
    }
    text = QString();
}

void wipeShared(const QString& text) {
    // Clearing a shared block in place is what is wanted here: every copy goes with the box.
    clearBlock(const_cast<QString&>(text).data_ptr());
}

}  // namespace tavolin
