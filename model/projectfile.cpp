/*
 * Reads the files of a project folder with a size bound, taking only regular files. On Unix the
 * name is opened once as a descriptor, which is both checked and read, and the result carries the
 * system's reason; elsewhere the name is checked with QFileInfo and opened through QFile. read
 * cuts readWhole's bytes at the first NUL, and readLatin1 decodes those. reportRefused names each
 * refused path once per run, relative to the folder given to setProjectFolder, so that folder
 * should be set before files are read.
 */
#include "model/projectfile.h"

#include "model/console.h"
#include "model/systemerror.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#else
#include <QFileInfo>
#endif

namespace ProjectFile {

namespace {

    // Where the refused files are named from, and those named already.
    QString reportFolder;
    // Entries are only ever added, never removed, so each refused path is reported at most once
    // per run.
    QSet<QString> reported;

} // namespace

#ifdef Q_OS_UNIX
namespace {

    // A refused link and a system failure both map to Unreadable, as the header's Status
    // describes.
    Status statusOf(RegularFile::Refusal refusal)
    {
        switch (refusal) {
        case RegularFile::Refusal::None:
            return Status::Ok;
        case RegularFile::Refusal::Missing:
            return Status::Missing;
        case RegularFile::Refusal::NotRegular:
            return Status::NotRegular;
        case RegularFile::Refusal::Link:
        case RegularFile::Refusal::System:
            break;
        }
        return Status::Unreadable;
    }

    RegularFile::Opened openForReading(const QString& path, Links links)
    {
        return RegularFile::openRegular(QFile::encodeName(path), O_RDONLY, links);
    }

} // namespace

Status openRegular(QFile& file, const QString& path, Links links, QString* error)
{
    const RegularFile::Opened opened = openForReading(path, links);
    if (opened.fd < 0) {
        RegularFile::fail(error, opened.reason);
        return statusOf(opened.refusal);
    }
    // If QFile does not take the descriptor, it is closed here, and the error reads as EBADF.
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        RegularFile::failWith(error, EBADF);
        return Status::Unreadable;
    }
    return Status::Ok;
}

Result readWhole(const QString& path, qint64 maxBytes, Links links)
{
    Result result;
    const RegularFile::Opened opened = openForReading(path, links);
    // Set before the descriptor is checked, so a failed open returns the refusal's status and
    // reason; an open that succeeds maps None to Ok.
    result.status = statusOf(opened.refusal);
    result.error = opened.reason;
    if (opened.fd < 0)
        return result;
    const RegularFile::Descriptor file(opened.fd);
    // The size from the open's stat is checked before any byte is read.
    if (opened.info.st_size > maxBytes) {
        result.status = Status::TooLarge;
        result.error = englishErrorText(OwnReason::TooLarge);
        return result;
    }
    // Read straight from the descriptor, so that a failure gives its errno.
    // Reading one byte past the bound tells a file that grew while we read it.
    constexpr qint64 growth = 1 << 20;
    QByteArray& bytes = result.bytes;
    // Room for one byte more than the file claims. Example: st_size 10 with a 4 MiB bound gives 11
    // bytes; the read returns 10, the next read returns 0, and the loop ends.
    bytes.resize(qsizetype(std::min<qint64>(opened.info.st_size + 1, maxBytes + 1)));
    qint64 done = 0;
    for (;;) {
        // The buffer is full: either the bound has already been passed, or the file grew, and the
        // buffer grows by up to 1 MiB, never past maxBytes + 1.
        if (done == bytes.size()) {
            if (done > maxBytes)
                break;
            bytes.resize(qsizetype(std::min(done + growth, maxBytes + 1)));
        }
        const ssize_t got = ::read(file.fd, bytes.data() + done, size_t(bytes.size() - done));
        // A read interrupted by a signal is retried.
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
    // More than maxBytes were read, so the file grew past the bound after its size was checked.
    if (done > maxBytes) {
        bytes.clear();
        result.status = Status::TooLarge;
        result.error = englishErrorText(OwnReason::TooLarge);
    }
    return result;
}
#else
// Never built or run so far. The name is looked at with QFileInfo and then
// opened by name: a name swapped between the two is not noticed, and the
// reasons are Qt's, not the system's English ones.
Status openRegular(QFile& file, const QString& path, Links links, QString* error)
{
    const QFileInfo info(path);
    // Checked before existence, so a refused link to a missing file is Unreadable, not Missing.
    if (links == Links::Refuse && info.isSymLink()) {
        RegularFile::fail(error, englishErrorText(OwnReason::SymbolicLink));
        return Status::Unreadable;
    }
    if (!info.exists()) {
        RegularFile::fail(error, QStringLiteral("No such file or directory"));
        return Status::Missing;
    }
    if (!info.isFile()) {
        RegularFile::fail(error, englishErrorText(OwnReason::NotRegular));
        return Status::NotRegular;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        RegularFile::fail(error, file.errorString());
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
        result.error = englishErrorText(OwnReason::TooLarge);
        return result;
    }
    // Reading one byte past the bound tells a file that grew while we read it.
    const qint64 wanted = maxBytes + 1;
    result.bytes = file.read(std::min(file.size() + 1, wanted));
    // Later reads of up to 1 MiB each, until the bound plus one byte is reached, the file ends or
    // QFile reports an error.
    while (result.bytes.size() < wanted && !file.atEnd() && file.error() == QFileDevice::NoError) {
        const QByteArray more = file.read(std::min<qint64>(wanted - result.bytes.size(), 1 << 20));
        if (more.isEmpty())
            break;
        result.bytes += more;
    }
    if (result.bytes.size() > maxBytes) {
        result.bytes.clear();
        result.status = Status::TooLarge;
        result.error = englishErrorText(OwnReason::TooLarge);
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
    // Status and error stay those of readWhole; only the bytes are cut.
    const qsizetype nul = result.bytes.indexOf('\0');
    if (nul >= 0)
        result.bytes.truncate(nul);
    return result;
}

QString readLatin1(const QString& path, qint64 maxBytes, Links links)
{
    // The status is ignored. Every failure leaves the bytes empty, so a failure gives an empty
    // string.
    return QString::fromLatin1(read(path, maxBytes, links).bytes);
}

void setProjectFolder(const QString& folder)
{
    reportFolder = folder;
}

void reportRefused(const QString& path, const Result& result)
{
    // A missing file is not reported, and neither is a file that was read.
    if (result.status == Status::Ok || result.status == Status::Missing)
        return;
    if (reported.contains(path))
        return;
    reported.insert(path);
    // Named as the researcher knows it: below the project folder.
    QString name = path;
    // The folder must be followed by '/': for folder "/data/p", the path "/data/p//src/a.c"
    // becomes "src/a.c", while "/data/pq/a.c" keeps its full name.
    if (!reportFolder.isEmpty() && path.startsWith(reportFolder)
        && path.mid(reportFolder.size()).startsWith(QLatin1Char('/'))) {
        name = path.mid(reportFolder.size());
        while (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
    }
    printFileError(FileAction::Read, name, result.error);
}

} // namespace ProjectFile
