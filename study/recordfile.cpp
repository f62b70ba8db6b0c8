#include "study/recordfile.h"

#include "model/projectfile.h"
#include "model/systemerror.h"

#include <QFile>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QFileInfo>
#include <QSaveFile>
#endif

namespace RecordFile {

namespace {

    bool fail(QString* error, const QString& text)
    {
        if (error)
            *error = text;
        return false;
    }

    // One component, so that the file cannot lie outside the folder.
    bool isPlainName(const QString& name)
    {
        return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
            && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
    }

    const QString notInFolder = QStringLiteral("Not a file name in the project folder");
    const QString isLink = QStringLiteral("Is a symbolic link");
    const QString notRegular = QStringLiteral("Not a regular file");

} // namespace

#ifdef Q_OS_UNIX
namespace {

    // The characters of a temporary file's suffix after its dot.
    constexpr char temporaryCharacters[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

    bool failWith(QString* error, int code)
    {
        return fail(error, englishErrorText(code));
    }

    class Descriptor {
    public:
        explicit Descriptor(int fd)
            : fd(fd)
        {
        }
        ~Descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;

        int fd;
    };

    QByteArray pathOf(const QString& folder, const QString& name)
    {
        return QFile::encodeName(folder + QLatin1Char('/') + name);
    }

    // Looks at the name itself, not at what a link names, before anything is
    // opened: opening a device can already do harm.
    bool checkEntry(const QByteArray& path, bool* exists, QString* error)
    {
        struct stat info;
        if (::lstat(path.constData(), &info) != 0) {
            if (errno != ENOENT)
                return failWith(error, errno);
            *exists = false;
            return true;
        }
        *exists = true;
        if (S_ISLNK(info.st_mode))
            return fail(error, isLink);
        if (!S_ISREG(info.st_mode))
            return fail(error, notRegular);
        return true;
    }

    // Checked again on the descriptor, since the name may have changed since.
    int openRegular(const QByteArray& path, int flags, struct stat* info, QString* error)
    {
        const int fd = ::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int code = errno;
            if (code == ELOOP)
                fail(error, isLink);
            else
                failWith(error, code);
            return -1;
        }
        if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
            ::close(fd);
            fail(error, notRegular);
            return -1;
        }
        return fd;
    }

    // At `offset`, or at the file's own position when it is negative.
    bool writeAll(int fd, const QByteArray& bytes, off_t offset, QString* error)
    {
        qint64 done = 0;
        while (done < bytes.size()) {
            const char* data = bytes.constData() + done;
            const size_t size = size_t(bytes.size() - done);
            const ssize_t written
                = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset + done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return failWith(error, written < 0 ? errno : EIO);
            done += written;
        }
        return true;
    }

    bool readAll(int fd, QByteArray* bytes, QString* error)
    {
        qint64 done = 0;
        while (done < bytes->size()) {
            const ssize_t got
                = ::pread(fd, bytes->data() + done, size_t(bytes->size() - done), off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return failWith(error, errno);
            if (got == 0) {
                bytes->truncate(done);
                break;
            }
            done += got;
        }
        return true;
    }

    bool syncFile(int fd, QString* error)
    {
        return ::fsync(fd) == 0 || failWith(error, errno);
    }

    // Makes the rename itself durable; not every file system can, so it is best effort.
    void syncFolder(const QString& folder)
    {
        const int fd
            = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }

    // The file's own name and a dot and six random characters, so that every
    // name the program makes for a participant has a known length.
    int createTemporary(
        const QString& folder, const QString& name, mode_t mode, QString* created, int* code)
    {
        constexpr int attempts = 100;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            QString candidate = name + QLatin1Char('.');
            for (int i = 1; i < temporarySuffixBytes; ++i)
                candidate += QLatin1Char(temporaryCharacters[QRandomGenerator::global()->bounded(
                    int(sizeof temporaryCharacters) - 1)]);
            const int fd = ::open(pathOf(folder, candidate).constData(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0) {
                *created = candidate;
                return fd;
            }
            *code = errno;
            if (*code != EEXIST)
                return -1;
        }
        return -1;
    }

    // For a folder where no new file can be made: the old text is kept in
    // memory and written back if the new one does not land whole. It fitted
    // before, so its space is still there.
    bool rewriteInPlace(int fd, const struct stat& info, const QByteArray& bytes, QString* error)
    {
        if (info.st_size > ProjectFile::maxTextFileBytes)
            return fail(error, QStringLiteral("File is too large"));
        QByteArray old(qsizetype(info.st_size), Qt::Uninitialized);
        if (!readAll(fd, &old, error))
            return false;

        QString why;
        bool written = writeAll(fd, bytes, 0, &why);
        if (written && ::ftruncate(fd, off_t(bytes.size())) != 0)
            written = failWith(&why, errno);
        if (written && syncFile(fd, &why))
            return true;
        writeAll(fd, old, 0, nullptr);
        if (::ftruncate(fd, off_t(old.size())) == 0)
            ::fsync(fd);
        return fail(error, why);
    }

    // The file's path, when `name` is one plain name in `folder` and is free
    // or a regular file.
    bool checkTarget(
        const QString& folder, const QString& name, QByteArray* path, bool* exists, QString* error)
    {
        if (!isPlainName(name))
            return fail(error, notInFolder);
        *path = pathOf(folder, name);
        return checkEntry(*path, exists, error);
    }

} // namespace

bool append(const QString& folder, const QString& name, const QByteArray& bytes, QString* error)
{
    QByteArray path;
    bool exists = false;
    if (!checkTarget(folder, name, &path, &exists, error))
        return false;
    struct stat info;
    const Descriptor file(openRegular(path, O_WRONLY | O_APPEND | O_CREAT, &info, error));
    if (file.fd < 0)
        return false;

    QString why;
    if (writeAll(file.fd, bytes, -1, &why) && syncFile(file.fd, &why))
        return true;
    // A cut record would glue the next one onto it.
    ::ftruncate(file.fd, info.st_size);
    return fail(error, why);
}

bool replace(const QString& folder, const QString& name, const QByteArray& bytes, QString* error)
{
    QByteArray path;
    bool exists = false;
    if (!checkTarget(folder, name, &path, &exists, error))
        return false;
    struct stat info { };
    // Opening it also proves that it may be written: a read-only file is
    // not renamed over.
    const Descriptor old(exists ? openRegular(path, O_RDWR, &info, error) : -1);
    if (exists && old.fd < 0)
        return false;

    const mode_t mode = exists ? mode_t(info.st_mode & 07777) : 0666;
    QString temporaryName;
    int code = 0;
    const Descriptor temporary(createTemporary(folder, name, mode, &temporaryName, &code));
    if (temporary.fd < 0) {
        if (exists && (code == EACCES || code == EPERM))
            return rewriteInPlace(old.fd, info, bytes, error);
        return failWith(error, code);
    }
    if (exists)
        ::fchmod(temporary.fd, mode);

    const QByteArray temporaryPath = pathOf(folder, temporaryName);
    QString why;
    bool written = writeAll(temporary.fd, bytes, -1, &why) && syncFile(temporary.fd, &why);
    if (written && ::rename(temporaryPath.constData(), path.constData()) != 0)
        written = failWith(&why, errno);
    if (!written) {
        ::unlink(temporaryPath.constData());
        return fail(error, why);
    }
    syncFolder(folder);
    return true;
}

namespace {

    // The file's name, a dot and one of the suffixes createTemporary makes.
    bool isTemporaryOf(const QByteArray& entry, const QByteArray& name)
    {
        if (entry.size() != name.size() + temporarySuffixBytes || !entry.startsWith(name)
            || entry.at(name.size()) != '.')
            return false;
        const QByteArray suffix = entry.mid(name.size() + 1);
        return std::all_of(suffix.begin(), suffix.end(),
            [](char c) { return c != '\0' && std::strchr(temporaryCharacters, c); });
    }

} // namespace

void removeLeftovers(const QString& folder, const QString& name)
{
    if (!isPlainName(name))
        return;
    DIR* entries = ::opendir(QFile::encodeName(folder).constData());
    if (!entries)
        return;
    const QByteArray encoded = QFile::encodeName(name);
    // Looked at and removed relative to the folder that was listed.
    const int dir = ::dirfd(entries);
    while (const dirent* entry = ::readdir(entries)) {
        if (!isTemporaryOf(QByteArray(entry->d_name), encoded))
            continue;
        struct stat info;
        if (::fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            ::unlinkat(dir, entry->d_name, 0);
    }
    ::closedir(entries);
}

#else

namespace {

    bool checkEntry(const QString& path, QString* error)
    {
        const QFileInfo info(path);
        if (info.isSymLink())
            return fail(error, isLink);
        if (info.exists() && !info.isFile())
            return fail(error, notRegular);
        return true;
    }

    bool checkTarget(const QString& folder, const QString& name, QString* path, QString* error)
    {
        if (!isPlainName(name))
            return fail(error, notInFolder);
        *path = folder + QLatin1Char('/') + name;
        return checkEntry(*path, error);
    }

} // namespace

bool append(const QString& folder, const QString& name, const QByteArray& bytes, QString* error)
{
    QString path;
    if (!checkTarget(folder, name, &path, error))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return fail(error, file.errorString());
    const qint64 size = file.size();
    if (file.write(bytes) == bytes.size() && file.flush())
        return true;
    const QString why = file.errorString();
    file.resize(size);
    return fail(error, why);
}

bool replace(const QString& folder, const QString& name, const QByteArray& bytes, QString* error)
{
    QString path;
    if (!checkTarget(folder, name, &path, error))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    // commit() does not see a buffered write that failed.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(error, why);
    }
    return file.commit() || fail(error, file.errorString());
}

// QSaveFile names its temporary files itself.
void removeLeftovers(const QString&, const QString&) { }

#endif

} // namespace RecordFile
