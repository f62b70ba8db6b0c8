#include "model/projectfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QFileInfo>
#endif

namespace ProjectFile {

namespace {

    QString reason(int error)
    {
        return QString::fromLocal8Bit(std::strerror(error));
    }

    void setError(QString* error, const QString& text)
    {
        if (error)
            *error = text;
    }

} // namespace

#ifdef Q_OS_UNIX
Status openRegular(QFile& file, const QString& path, Links links, QString* error)
{
    // Opened without blocking, so that a pipe with no writer cannot hang us
    // before fstat tells what it is; checked on the descriptor, so that the
    // name cannot be swapped between the check and the read.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (links == Links::Refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        const int code = errno;
        setError(error, reason(code));
        return code == ENOENT || code == ENOTDIR ? Status::Missing : Status::Unreadable;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        setError(error, QStringLiteral("Not a regular file"));
        return Status::NotRegular;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, file.errorString());
        return Status::Unreadable;
    }
    return Status::Ok;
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
        setError(error, QStringLiteral("Not a regular file"));
        return Status::NotRegular;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return Status::Unreadable;
    }
    return Status::Ok;
}
#endif

Result readWhole(const QString& path, qint64 maxBytes, Links links)
{
    Result result;
    QFile file;
    result.status = openRegular(file, path, links, &result.error);
    if (result.status != Status::Ok)
        return result;
    if (file.size() > maxBytes) {
        result.status = Status::TooLarge;
        result.error = QStringLiteral("File is too large");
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
        result.error = QStringLiteral("File is too large");
        return result;
    }
    if (file.error() != QFileDevice::NoError) {
        result.bytes.clear();
        result.status = Status::Unreadable;
        result.error = file.errorString();
        return result;
    }
    return result;
}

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

} // namespace ProjectFile
