#include "study/recordfile.h"

#include "model/projectfile.h"
#include "model/regularfile.h"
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
#include <QSaveFile>
#endif

namespace RecordFile {

using RegularFile::fail;
using RegularFile::failWith;

namespace {

    // One component, so that the file cannot lie outside the folder.
    bool isPlainName(const QString& name)
    {
        return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
            && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
    }

    QString pathIn(const QString& folder, const QString& name)
    {
        return folder + QLatin1Char('/') + name;
    }

    // A file to be written: one plain name in its folder, free or a regular file.
    struct Target {
        QString folder;
        QString name;
        QString path;
        bool exists = false;
    };

    // The name itself is looked at before anything is opened: opening a
    // device can already do harm.
    bool checkTarget(const QString& folder, const QString& name, Target* target, QString* error)
    {
        if (!isPlainName(name))
            return fail(error, englishErrorText(OwnReason::NotPlainName));
        target->folder = folder;
        target->name = name;
        target->path = pathIn(folder, name);
        QString why;
        const std::optional<RegularFile::Entry> entry = RegularFile::entryAt(target->path, &why);
        target->exists = entry.has_value();
        if (!entry)
            return why.isEmpty() || fail(error, why);
        const QString refusal = RegularFile::refusalOf(*entry);
        return refusal.isEmpty() || fail(error, refusal);
    }

    // The writes themselves, once the target has passed its check.
    bool appendTo(const Target& target, const QByteArray& bytes, QString* error);
    bool replaceAt(const Target& target, const QByteArray& bytes, QString* error);
    QString trialIn(const QString& folder, const QString& name, const QByteArray& bytes);

} // namespace

#ifdef Q_OS_UNIX
namespace {

    using RegularFile::Descriptor;

    // The characters of a temporary file's random tail.
    constexpr char temporaryCharacters[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

    // Checked again on the descriptor, since the name may have changed since.
    int openChecked(const QString& path, int flags, struct stat* info, QString* error)
    {
        const RegularFile::Opened opened
            = RegularFile::openRegular(QFile::encodeName(path), flags, RegularFile::Links::Refuse);
        if (opened.fd < 0)
            fail(error, opened.reason);
        *info = opened.info;
        return opened.fd;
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

    // The file's own name, the marker and six random characters, so that
    // every name the program makes for a participant has a known length.
    int createTemporary(
        const QString& folder, const QString& name, mode_t mode, QString* created, int* code)
    {
        constexpr int attempts = 100;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            QString candidate = name + QLatin1String(temporaryMarker);
            for (int i = 0; i < temporaryRandomChars; ++i)
                candidate += QLatin1Char(temporaryCharacters[QRandomGenerator::global()->bounded(
                    int(sizeof temporaryCharacters) - 1)]);
            const int fd
                = RegularFile::createNew(QFile::encodeName(pathIn(folder, candidate)), mode);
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
            return fail(error, englishErrorText(OwnReason::TooLarge));
        QByteArray old(qsizetype(info.st_size), Qt::Uninitialized);
        if (!readAll(fd, &old, error))
            return false;

        QString why;
        bool written = RegularFile::writeAll(fd, bytes, 0, &why);
        if (written && ::ftruncate(fd, off_t(bytes.size())) != 0)
            written = failWith(&why, errno);
        if (written && syncFile(fd, &why))
            return true;
        RegularFile::writeAll(fd, old, 0, nullptr);
        if (::ftruncate(fd, off_t(old.size())) == 0)
            ::fsync(fd);
        return fail(error, why);
    }

    bool appendTo(const Target& target, const QByteArray& bytes, QString* error)
    {
        struct stat info;
        const Descriptor file(
            openChecked(target.path, O_WRONLY | O_APPEND | O_CREAT, &info, error));
        if (file.fd < 0)
            return false;

        QString why;
        if (RegularFile::writeAll(file.fd, bytes, -1, &why) && syncFile(file.fd, &why))
            return true;
        // A cut record would glue the next one onto it.
        ::ftruncate(file.fd, info.st_size);
        return fail(error, why);
    }

    bool replaceAt(const Target& target, const QByteArray& bytes, QString* error)
    {
        const bool exists = target.exists;
        struct stat info { };
        // Opening it also proves that it may be written: a read-only file is
        // not renamed over.
        const Descriptor old(exists ? openChecked(target.path, O_RDWR, &info, error) : -1);
        if (exists && old.fd < 0)
            return false;

        const mode_t mode = exists ? mode_t(info.st_mode & 07777) : 0666;
        QString temporaryName;
        int code = 0;
        const int temporary
            = createTemporary(target.folder, target.name, mode, &temporaryName, &code);
        if (temporary < 0) {
            if (exists && (code == EACCES || code == EPERM))
                return rewriteInPlace(old.fd, info, bytes, error);
            return failWith(error, code);
        }
        if (exists)
            ::fchmod(temporary, mode);

        const QByteArray temporaryPath = QFile::encodeName(pathIn(target.folder, temporaryName));
        if (!RegularFile::fillNewFile(temporary, temporaryPath, bytes, error))
            return false;
        if (::rename(temporaryPath.constData(), QFile::encodeName(target.path).constData()) != 0) {
            failWith(error, errno);
            ::unlink(temporaryPath.constData());
            return false;
        }
        syncFolder(target.folder);
        return true;
    }

    // The file's name, the marker and one of the tails createTemporary makes.
    bool isTemporaryOf(const QByteArray& entry, const QByteArray& name)
    {
        const QByteArray start = name + temporaryMarker;
        if (entry.size() != start.size() + temporaryRandomChars || !entry.startsWith(start))
            return false;
        const QByteArray tail = entry.mid(start.size());
        return std::all_of(tail.begin(), tail.end(),
            [](char c) { return c != '\0' && std::strchr(temporaryCharacters, c); });
    }

} // namespace

namespace {

    QString trialIn(const QString& folder, const QString& name, const QByteArray& bytes)
    {
        QString temporaryName;
        int code = 0;
        const int fd = createTemporary(folder, name, 0600, &temporaryName, &code);
        if (fd < 0)
            return englishErrorText(code);
        // The file was made here, so this name is ours to remove.
        const QByteArray temporaryPath = QFile::encodeName(pathIn(folder, temporaryName));
        QString reason;
        if (RegularFile::fillNewFile(fd, temporaryPath, bytes, &reason))
            ::unlink(temporaryPath.constData());
        return reason;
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

// Never built or run so far; what it does not do is said in recordfile.h.

namespace {

    bool appendTo(const Target& target, const QByteArray& bytes, QString* error)
    {
        QFile file(target.path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return fail(error, file.errorString());
        const qint64 size = file.size();
        if (file.write(bytes) == bytes.size() && file.flush())
            return true;
        const QString why = file.errorString();
        file.resize(size);
        return fail(error, why);
    }

    bool replaceAt(const Target& target, const QByteArray& bytes, QString* error)
    {
        QSaveFile file(target.path);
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

} // namespace

namespace {

    // Learns no more than whether a file can be made and written.
    QString trialIn(const QString& folder, const QString& name, const QByteArray& bytes)
    {
        QFile file(
            pathIn(folder, name + QLatin1String(temporaryMarker) + QStringLiteral("trial0")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.errorString();
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        const QString why = written ? QString() : file.errorString();
        file.close();
        file.remove();
        return why;
    }

} // namespace

// QSaveFile names its temporary files itself, and its leftovers stay.
void removeLeftovers(const QString&, const QString&) { }

#endif

bool append(const QString& folder, const QString& name, const QByteArray& bytes, QString* error)
{
    Target target;
    return checkTarget(folder, name, &target, error) && appendTo(target, bytes, error);
}

bool replace(const QString& folder, const QString& name, const QByteArray& bytes, QString* error)
{
    Target target;
    return checkTarget(folder, name, &target, error) && replaceAt(target, bytes, error);
}

QString trialWrite(const QString& folder, const QString& name, const QByteArray& bytes)
{
    if (!isPlainName(name))
        return englishErrorText(OwnReason::NotPlainName);
    return trialIn(folder, name, bytes);
}

} // namespace RecordFile
