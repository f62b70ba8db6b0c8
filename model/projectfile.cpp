#include "model/projectfile.h"

#include "model/console.h"
#include "model/systemerror.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QFileInfo>
#endif

namespace ProjectFile {

namespace {

    void setError(QString* error, const QString& text)
    {
        if (error)
            *error = text;
    }

    const QString tooLarge = QStringLiteral("File is too large");
    const QString notRegular = QStringLiteral("Not a regular file");

    // Where the refused files are named from, and those named already.
    QString reportFolder;
    QSet<QString> reported;

} // namespace

#ifdef Q_OS_UNIX
namespace {

    // Opened without blocking, so that a pipe with no writer cannot hang us
    // before fstat tells what it is; checked on the descriptor, so that the
    // name cannot be swapped between the check and the read.
    int openDescriptor(const QString& path, Links links, Status* status, QString* error)
    {
        int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
        if (links == Links::Refuse)
            flags |= O_NOFOLLOW;
        const int fd = ::open(QFile::encodeName(path).constData(), flags);
        if (fd < 0) {
            const int code = errno;
            setError(error, englishErrorText(code));
            *status = code == ENOENT || code == ENOTDIR ? Status::Missing : Status::Unreadable;
            return -1;
        }
        struct stat info;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            setError(error, notRegular);
            *status = Status::NotRegular;
            return -1;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        *status = Status::Ok;
        return fd;
    }

} // namespace

Status openRegular(QFile& file, const QString& path, Links links, QString* error)
{
    Status status = Status::Missing;
    const int fd = openDescriptor(path, links, &status, error);
    if (fd < 0)
        return status;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, englishErrorText(EBADF));
        return Status::Unreadable;
    }
    return Status::Ok;
}

Result readWhole(const QString& path, qint64 maxBytes, Links links)
{
    Result result;
    const int fd = openDescriptor(path, links, &result.status, &result.error);
    if (fd < 0)
        return result;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        result.status = Status::Unreadable;
        result.error = englishErrorText(errno);
        return result;
    }
    if (info.st_size > maxBytes) {
        result.status = Status::TooLarge;
        result.error = tooLarge;
        return result;
    }
    // Read straight from the descriptor, so that a failure gives its errno.
    // Reading one byte past the bound tells a file that grew while we read it.
    constexpr qint64 growth = 1 << 20;
    QByteArray& bytes = result.bytes;
    bytes.resize(qsizetype(std::min<qint64>(info.st_size + 1, maxBytes + 1)));
    qint64 done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > maxBytes)
                break;
            bytes.resize(qsizetype(std::min(done + growth, maxBytes + 1)));
        }
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            bytes.clear();
            result.status = Status::Unreadable;
            result.error = englishErrorText(errno);
            return result;
        }
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(qsizetype(done));
    if (done > maxBytes) {
        bytes.clear();
        result.status = Status::TooLarge;
        result.error = tooLarge;
    }
    return result;
}
#else
Status openRegular(QFile& file, const QString& path, Links links, QString* error)
{
    const QFileInfo info(path);
    if (links == Links::Refuse && info.isSymLink()) {
        setError(error, QStringLiteral("Is a symbolic link"));
        return Status::Unreadable;
    }
    if (!info.exists()) {
        setError(error, QStringLiteral("No such file or directory"));
        return Status::Missing;
    }
    if (!info.isFile()) {
        setError(error, notRegular);
        return Status::NotRegular;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return Status::Unreadable;
    }
    return Status::Ok;
}

Result readWhole(const QString& path, qint64 maxBytes, Links links)
{
    Result result;
    QFile file;
    result.status = openRegular(file, path, links, &result.error);
    if (result.status != Status::Ok)
        return result;
    if (file.size() > maxBytes) {
        result.status = Status::TooLarge;
        result.error = tooLarge;
        return result;
    }
    // Reading one byte past the bound tells a file that grew while we read it.
    const qint64 wanted = maxBytes + 1;
    result.bytes = file.read(std::min(file.size() + 1, wanted));
    while (result.bytes.size() < wanted && !file.atEnd() && file.error() == QFileDevice::NoError) {
        const QByteArray more = file.read(std::min<qint64>(wanted - result.bytes.size(), 1 << 20));
        if (more.isEmpty())
            break;
        result.bytes += more;
    }
    if (result.bytes.size() > maxBytes) {
        result.bytes.clear();
        result.status = Status::TooLarge;
        result.error = tooLarge;
        return result;
    }
    if (file.error() != QFileDevice::NoError) {
        result.bytes.clear();
        result.status = Status::Unreadable;
        result.error = file.errorString();
    }
    return result;
}
#endif

Result read(const QString& path, qint64 maxBytes, Links links)
{
    Result result = readWhole(path, maxBytes, links);
    const qsizetype nul = result.bytes.indexOf('\0');
    if (nul >= 0)
        result.bytes.truncate(nul);
    return result;
}

QString readLatin1(const QString& path, qint64 maxBytes, Links links)
{
    return QString::fromLatin1(read(path, maxBytes, links).bytes);
}

void setProjectFolder(const QString& folder)
{
    reportFolder = folder;
}

void reportRefused(const QString& path, const Result& result)
{
    if (result.status == Status::Ok || result.status == Status::Missing)
        return;
    if (reported.contains(path))
        return;
    reported.insert(path);
    // Named as the researcher knows it: below the project folder.
    QString name = path;
    if (!reportFolder.isEmpty() && path.startsWith(reportFolder)
        && path.mid(reportFolder.size()).startsWith(QLatin1Char('/'))) {
        name = path.mid(reportFolder.size());
        while (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
    }
    printStderrLine("Error: Cannot read file : " + QFile::encodeName(name) + " : "
        + result.error.toLocal8Bit());
}

} // namespace ProjectFile
