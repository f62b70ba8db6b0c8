#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/types.h>
#endif

// The program's one edge to the file system for the files of a project
// folder. The folder comes from outside (it is copied between lab machines),
// so a name in it may be a link, a folder, a pipe or a device: what is read
// or written there is a regular file, and the name is never trusted between
// a check and its use.
namespace RegularFile {

// Sets `reason`, when given, and says false, for `return fail(...)`.
bool fail(QString* reason, const QString& text);
// The same with the system's English reason for the error number `code`.
bool failWith(QString* reason, int code);

enum class Links {
    Follow, // the file a link names is used, if it is a regular file
    Refuse, // a link counts as a file that cannot be used
};

// What stands at a name, the name itself looked at: a link is a link,
// whatever it names.
enum class Entry { File, Folder, Link, Pipe, Socket, Device };

// Nothing when the name is free or cannot be looked at; in the second case
// `error`, when given, gets the system's reason.
std::optional<Entry> entryAt(const QString& path, QString* error = nullptr);

// Why a file is not written through `entry`; empty for a regular file.
QString refusalOf(Entry entry);

#ifdef Q_OS_UNIX
// Why openRegular gave no descriptor.
enum class Refusal {
    None,
    Missing, // nothing of that name, or a link to nothing followed
    Link, // a link, with Links::Refuse
    NotRegular, // a folder, pipe, device or socket (after following links)
    System, // the system said no; `code` tells why
};

struct Opened {
    int fd = -1; // the caller's to close
    Refusal refusal = Refusal::None;
    int code = 0; // the error number, for Refusal::System
    QString reason;
    struct stat info { };
};

// Opens `path` with `flags` (O_RDONLY, O_RDWR, O_WRONLY | O_APPEND | O_CREAT …)
// only when it is a regular file. Opened without blocking, so that a pipe
// with no writer cannot hang the program before fstat tells what it is, and
// checked on the descriptor, so that the name cannot be swapped between the
// check and the use. The descriptor is blocking again when it is returned.
Opened openRegular(const QByteArray& path, int flags, Links links);

// Makes `path` as a new file, never through a link and never over anything
// that has the name already (not even a dangling link): a descriptor to
// write, or -1 with errno set.
int createNew(const QByteArray& path, mode_t mode);

// Writes all of `bytes` at `offset`, or at the file's own position when it
// is negative.
bool writeAll(int fd, const QByteArray& bytes, off_t offset, QString* reason);

// Writes `bytes` whole into `fd`, a new file made at `path`, and closes it,
// checked to the end: a full disk may only show at fsync or close. On any
// failure the file is removed, so that nothing cut short stays behind.
bool fillNewFile(int fd, const QByteArray& path, const QByteArray& bytes, QString* reason);

// Closes the descriptor it is given when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd(fd)
    {
    }
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    const int fd;
};
#endif

} // namespace RegularFile
