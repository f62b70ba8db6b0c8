/*
 * Puts the RegularFile calls into effect with lstat, open, fstat and fcntl on Unix, and with only
 * a QFileInfo look on other systems. fail and failWith set an optional reason and give false, so
 * each failing path can end in one return. refusalOf and openRegular turn entries and error
 * numbers into the English reasons of englishErrorText. writeAll feeds fillNewFile, which takes a
 * descriptor from createNew and unlinks the file on any failure. Descriptor closes the fd it holds
 * when it goes out of scope.
 */
#include "model/regularfile.h"

#include "model/systemerror.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#else
#include <QFileInfo>
#endif

namespace RegularFile {

bool fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}

bool failWith(QString* reason, int code)
{
    return fail(reason, englishErrorText(code));
}

QString refusalOf(Entry entry)
{
    switch (entry) {
    case Entry::File:
        return QString();
    case Entry::Link:
        return englishErrorText(OwnReason::SymbolicLink);
    case Entry::Folder:
    case Entry::Pipe:
    case Entry::Socket:
    case Entry::Device:
        break;
    }
    // Folders, pipes, sockets and devices share one reason, and any value outside the enum falls
    // through to it as well.
    return englishErrorText(OwnReason::NotRegular);
}

#ifdef Q_OS_UNIX

// Looks at the name itself, not at what a link names, and opens nothing:
// opening a device can already do harm.
std::optional<Entry> entryAt(const QString& path, QString* error)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        // A free name (ENOENT) is not an error: the caller only sees nullopt, and `error` stays
        // untouched.
        if (errno != ENOENT)
            failWith(error, errno);
        return std::nullopt;
    }
    if (S_ISLNK(info.st_mode))
        return Entry::Link;
    if (S_ISDIR(info.st_mode))
        return Entry::Folder;
    if (S_ISFIFO(info.st_mode))
        return Entry::Pipe;
    if (S_ISSOCK(info.st_mode))
        return Entry::Socket;
    // Anything that is not a link, folder, pipe, socket or regular file, such as a character or
    // block device, is reported as Device.
    if (!S_ISREG(info.st_mode))
        return Entry::Device;
    return Entry::File;
}

Opened openRegular(const QByteArray& path, int flags, Links links)
{
    Opened opened;
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    flags |= O_NONBLOCK | O_CLOEXEC;
    if (links == Links::Refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(path.constData(), flags, 0666);
    if (fd < 0) {
        opened.code = errno;
        // With O_NOFOLLOW a final link makes open fail with ELOOP, so that number is read as a
        // refused link; a real loop under Links::Follow stays a System refusal.
        if (opened.code == ELOOP && links == Links::Refuse) {
            opened.refusal = Refusal::Link;
            opened.reason = englishErrorText(OwnReason::SymbolicLink);
        } else {
            // ENOTDIR means some step of the path is not a folder, so the file cannot be there
            // either.
            opened.refusal = opened.code == ENOENT || opened.code == ENOTDIR ? Refusal::Missing
                                                                             : Refusal::System;
            opened.reason = englishErrorText(opened.code);
        }
        return opened;
    }
    // A failed fstat is also reported as NotRegular, and code stays 0.
    if (::fstat(fd, &opened.info) != 0 || !S_ISREG(opened.info.st_mode)) {
        ::close(fd);
        opened.refusal = Refusal::NotRegular;
        opened.reason = englishErrorText(OwnReason::NotRegular);
        return opened;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened.fd = fd;
    return opened;
}

int createNew(const QByteArray& path, mode_t mode)
{
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool writeAll(int fd, const QByteArray& bytes, off_t offset, QString* reason)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const char* data = bytes.constData() + done;
        const size_t size = size_t(bytes.size() - done);
        const ssize_t written
            = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset + done);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would repeat forever, so it ends the loop with EIO.
        if (written <= 0)
            return failWith(reason, written < 0 ? errno : EIO);
        done += written;
    }
    return true;
}

bool fillNewFile(int fd, const QByteArray& path, const QByteArray& bytes, QString* reason)
{
    // fsync runs only after a complete write, and close always runs, but its error replaces the
    // reason only when nothing failed earlier.
    bool written = writeAll(fd, bytes, -1, reason);
    if (written && ::fsync(fd) != 0)
        written = failWith(reason, errno);
    if (::close(fd) != 0 && written)
        written = failWith(reason, errno);
    if (!written)
        ::unlink(path.constData());
    return written;
}

Descriptor::~Descriptor()
{
    if (fd >= 0)
        ::close(fd);
}

#else

// Never built or run so far: QFileInfo looks at the name (a name swapped
// after the look is not noticed), calls a pipe or socket a device, and gives
// no reason when the look fails.
std::optional<Entry> entryAt(const QString& path, QString*)
{
    const QFileInfo info(path);
    // isSymLink is checked before exists, since exists follows the link and would call a dangling
    // link a free name.
    if (info.isSymLink())
        return Entry::Link;
    if (!info.exists())
        return std::nullopt;
    if (info.isDir())
        return Entry::Folder;
    return info.isFile() ? Entry::File : Entry::Device;
}

#endif

} // namespace RegularFile
