/*
 * Searches the process's own writable memory for a secret that is kept only XOR-scrambled, reading
 * /proc/self/maps for where to look and /proc/self/mem for the bytes. Buffers that may hold the
 * secret legitimately come straight from mmap and are entered in one shared list, and the search
 * cuts the listed ranges out of the mappings before it reads them. The search's own read buffer is
 * on that list too, so it does not count what it has just read. A buffer leaves the list only
 * after it has been zeroed.
 */
#include "secret_in_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace tavolin::testing {

namespace {

constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

using Range = std::pair<quintptr, quintptr>;

// The unsearched buffers, the search's own among them.
std::vector<Range>& unsearched() {
    static std::vector<Range> ranges;
    return ranges;
}

// Returns zero-filled pages, or null when mmap fails, as it does for a size of 0; only a mapping
// that succeeded is listed.
char* mapUnsearched(qsizetype size) {
    void* data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        return nullptr;
    }
    const auto begin = reinterpret_cast<quintptr>(data);
    unsearched().push_back({begin, begin + static_cast<quintptr>(size)});
    return static_cast<char*>(data);
}

// The bytes are zeroed while the range is still listed, so a later mapping at this address is
// searched like any other. The start address alone identifies the entry, since live mappings
// cannot share one.
void unmapUnsearched(char* data, qsizetype size) {
    std::memset(data, 0, static_cast<std::size_t>(size));
    auto& ranges = unsearched();
    const auto begin = reinterpret_cast<quintptr>(data);
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                                [begin](const Range& range) { return range.first == begin; }),
                 ranges.end());
    ::munmap(data, static_cast<std::size_t>(size));
}

// The searched parts of [begin, end): the kernel joins neighbouring mappings into one line of
// the map, an unsearched buffer among them.
std::vector<Range> searchedParts(quintptr begin, quintptr end) {
    std::vector<Range> parts{{begin, end}};
    // Each skipped range may split a part in two: [0x1000, 0x5000) without [0x2000, 0x3000) leaves
    // [0x1000, 0x2000) and [0x3000, 0x5000). The ends are exclusive, so ranges that merely touch
    // do not overlap.
    for (const Range& skip : unsearched()) {
        std::vector<Range> left;
        for (const Range& part : parts) {
            if (skip.second <= part.first || skip.first >= part.second) {
                left.push_back(part);
                continue;
            }
            if (part.first < skip.first) {
                left.push_back({part.first, skip.first});
            }
            if (skip.second < part.second) {
                left.push_back({skip.second, part.second});
            }
        }
        parts = std::move(left);
    }
    return parts;
}

// The writable mappings without a file: the heap, and anonymous ones.
std::vector<Range> writableAnonymousMemory() {
    std::vector<Range> ranges;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return ranges;
    }
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A line holds range, permissions, offset, device and inode, then a name if there is one;
        // five fields therefore mean an unnamed mapping. The empty piece after the last newline is
        // dropped here as well.
        if (fields.size() < 5 || !fields[1].startsWith("rw")) {
            continue;
        }
        if (fields.size() > 5 && fields[5] != "[heap]") {
            continue;
        }
        const QList<QByteArray> bounds = fields[0].split('-');
        bool beginRead = false;
        bool endRead = false;
        const quintptr begin = bounds.value(0).toULongLong(&beginRead, 16);
        const quintptr end = bounds.value(1).toULongLong(&endRead, 16);
        if (beginRead && endRead && begin < end) {
            ranges.push_back({begin, end});
        }
    }
    return ranges;
}

}  // namespace

ScrambledSecret::ScrambledSecret(qsizetype length) {
    QRandomGenerator* random = QRandomGenerator::global();
    for (qsizetype i = 0; i < length; ++i) {
        // The upper bound is exclusive, so the mask is 1 to 255. It is never 0, which would leave
        // the character stored in the clear.
        const auto mask = static_cast<unsigned char>(random->bounded(1, 256));
        const auto c = static_cast<unsigned char>(
            Alphabet[random->bounded(static_cast<int>(sizeof Alphabet) - 1)]);
        mask_.append(mask);
        scrambled_.append(static_cast<unsigned char>(c ^ mask));
    }
}

// The caller must make sure that size() bytes can be read from `from` on.
bool ScrambledSecret::foundAt(const char* bytes, qsizetype from) const {
    for (qsizetype i = 0; i < size(); ++i) {
        if (bytes[from + i] != at(i)) {
            return false;
        }
    }
    return true;
}

// `length` must not exceed the secret's size. Both counts stay 0 when the search cannot start or
// `length` is not positive.
SecretCopies copiesInMemory(const ScrambledSecret& secret, qsizetype length) {
    constexpr qsizetype Chunk = 1024 * 1024;
    // A copy may lie across the end of a chunk: the last bytes are read again with the next.
    const qsizetype overlap = 2 * length;
    static char* const buffer = mapUnsearched(Chunk + overlap + 64);
    SecretCopies copies;
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0 || buffer == nullptr || length <= 0) {
        return copies;
    }
    // Counts the copies that begin before `starts` in the `size` bytes read.
    const auto count = [&](qsizetype size, qsizetype starts) {
        // Both encodings begin with the same byte, UTF-16 being matched low byte first, so one
        // comparison rules out most positions.
        const char first = secret.at(0);
        for (qsizetype at = 0; at < starts && at + length <= size; ++at) {
            if (buffer[at] != first) {
                continue;
            }
            bool latin1 = true;
            // The loop bound only guarantees room for the Latin-1 form; the UTF-16 form needs
            // twice as much.
            bool utf16 = at + 2 * length <= size;
            for (qsizetype i = 0; i < length && (latin1 || utf16); ++i) {
                const char c = secret.at(i);
                latin1 = latin1 && buffer[at + i] == c;
                utf16 = utf16 && buffer[at + 2 * i] == c && buffer[at + 2 * i + 1] == 0;
            }
            copies.latin1 += latin1 ? 1 : 0;
            copies.utf16 += utf16 ? 1 : 0;
        }
    };
    for (const Range& mapping : writableAnonymousMemory()) {
        for (const auto& [begin, end] : searchedParts(mapping.first, mapping.second)) {
            // With a length of 16 the overlap is 32 bytes: a copy starting one byte before the 1
            // MiB mark is still read whole, and one starting on the mark is left to the next
            // round.
            for (quintptr at = begin; at < end; at += static_cast<quintptr>(Chunk)) {
                const auto want = static_cast<qsizetype>(
                    std::min<quintptr>(end - at, static_cast<quintptr>(Chunk + overlap)));
                const ssize_t got =
                    ::pread(memory, buffer, static_cast<std::size_t>(want), static_cast<off_t>(at));
                // A range that cannot be read, perhaps unmapped since the map was listed, is given
                // up and the search goes on with the next.
                if (got <= 0) {
                    break;
                }
                // A copy that begins in the overlap is counted with the next chunk.
                const bool last = at + static_cast<quintptr>(Chunk) >= end;
                count(got, last ? got : std::min<qsizetype>(got, Chunk));
                if (got < want) {
                    break;
                }
            }
        }
    }
    std::memset(buffer, 0, static_cast<std::size_t>(Chunk + overlap + 64));
    ::close(memory);
    return copies;
}

// `data_` is declared before `capacity_` and so is already set when the capacity is chosen; a
// failed mapping gives capacity 0.
UnsearchedBuffer::UnsearchedBuffer(qsizetype size)
    : data_(mapUnsearched(size)), capacity_(data_ ? size : 0) {}

UnsearchedBuffer::~UnsearchedBuffer() {
    if (data_) {
        unmapUnsearched(data_, capacity_);
    }
}

// The descriptor should be non-blocking, because the loop reads on until nothing is waiting. A
// full buffer also returns true, with any further bytes left unread.
bool UnsearchedBuffer::readFrom(int fd) {
    while (size_ < capacity_) {
        const ssize_t got = ::read(fd, data_ + size_, static_cast<std::size_t>(capacity_ - size_));
        if (got > 0) {
            size_ += got;
            continue;
        }
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    return true;
}

}  // namespace tavolin::testing
