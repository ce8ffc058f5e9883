#pragma once

#include <sys/types.h>

#include <QString>

namespace tavolin {

// The mode of every file Tavolin makes: it may hold sealed passwords, pinned certificates or a
// session with an echoed password, so only the user reads it.
inline constexpr mode_t NewFileMode = 0600;

// Why Tavolin does not write to a file.
enum class WriteRefusal {
    None,
    OtherUsersLink,  // a symbolic link on the way that someone other than the user or root made
    OtherUsersFile,  // the file belongs to another user
    NotRegularFile,  // a pipe, a socket or a device
};

// Where the symbolic links at a name lead, followed as far as the user (or the system) made
// them. Another user's link is never followed: in a folder others can write to, it could turn a
// write into one of the user's own files.
struct LinkEnd {
    QString path;            // the name at the end of the links (the name itself when no link)
    bool exists = false;     // something stands at `path` (not a link)
    mode_t type = 0;         // its S_IFMT bits, when it exists
    uid_t owner = 0;         // its owner, when it exists
    int error = 0;           // the system's error number when the links could not be followed
    QString otherUsersLink;  // the link another user made, where following stopped
};
LinkEnd followOwnLinks(const QString& path);

// A file opened for writing by openOwnFile().
struct OwnFile {
    enum class Mode { Truncate, Append };

    int descriptor = -1;  // open for writing, not blocking; the caller closes it
    int error = 0;        // when not opened: the system's error number; EPERM for a refusal
    WriteRefusal refusal = WriteRefusal::None;
    QString refusedName;  // the link or the file refused
    QString path;         // the file opened: the name given, or where the user's links lead
    bool created = false;

    bool isOpen() const { return descriptor >= 0; }
    // The refusal as a sentence that names the file and the reason; empty when there is none.
    QString refusalText() const;
};

// Opens the file at `path` for writing, emptied or for appending, as no other user can steer
// it: links are followed only as followOwnLinks() does; only a regular file of the user's own
// is written, as the opened descriptor shows, and emptied only once it is known to be one; a
// missing file is made, mode NewFileMode, only as a new file and never through a link. Opening
// never waits (a pipe with no reader is refused at once) and never opens a device.
OwnFile openOwnFile(const QString& path, OwnFile::Mode mode);

// Makes `path` as a new file of mode NewFileMode, open for writing; a link or a file already
// there makes it fail with EEXIST. The descriptor, or -1 with errno set.
int createNewFile(const QString& path);

}  // namespace tavolin
