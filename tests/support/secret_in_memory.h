#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace tavolin::testing {

// A password the test knows without holding it in the clear: random lower-case letters and
// digits, kept scrambled, so that a search of the process's memory finds only the copies the
// program made of it.
class ScrambledSecret {
public:
    explicit ScrambledSecret(qsizetype length);
    qsizetype size() const { return scrambled_.size(); }
    // One character of it, in the clear.
    char at(qsizetype i) const { return static_cast<char>(scrambled_[i] ^ mask_[i]); }
    // Whether `bytes` from `from` on hold it.
    bool foundAt(const char* bytes, qsizetype from) const;

private:
    QList<unsigned char> scrambled_;
    QList<unsigned char> mask_;
};

// How often the writable memory the process has no file for (its heap, and the anonymous
// mappings where large blocks and other threads' heaps lie) holds the first `length` characters
// of `secret`, as Latin-1 bytes and as UTF-16. The test's own copies count too: it keeps none.
struct SecretCopies {
    int latin1 = 0;
    int utf16 = 0;
};
SecretCopies copiesInMemory(const ScrambledSecret& secret, qsizetype length);

// A buffer outside the memory the search looks at, for what a peer of the program reads: it
// holds the secret without being counted. Cleared when it goes.
class UnsearchedBuffer {
public:
    explicit UnsearchedBuffer(qsizetype size);
    ~UnsearchedBuffer();
    UnsearchedBuffer(const UnsearchedBuffer&) = delete;
    UnsearchedBuffer& operator=(const UnsearchedBuffer&) = delete;

    char* data() { return data_; }
    const char* data() const { return data_; }
    qsizetype capacity() const { return capacity_; }
    qsizetype size() const { return size_; }
    // Reads what descriptor `fd` has waiting (without waiting) onto the end; false at its end
    // or on an error other than having nothing waiting.
    bool readFrom(int fd);
    bool endsWith(char c) const { return size_ > 0 && data_[size_ - 1] == c; }

private:
    char* data_ = nullptr;
    qsizetype capacity_ = 0;
    qsizetype size_ = 0;
};

}  // namespace tavolin::testing
