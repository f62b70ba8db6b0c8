#include "study/participantlock.h"

#include "model/projectfile.h"
#include "model/regularfile.h"
#include "study/recordfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A lock is a few short lines; anything longer is no lock.
constexpr qint64 maxLockBytes = 4096;

// What QLockFile writes, one item a line: the process id, the program's
// name, the host name, the machine id and the boot id.
struct LockContent {
    qint64 pid = 0;
    QString host;
    QByteArray machineId;
};

// Parsed as QLockFile reads it: a lock needs a positive process id, the
// rest may be missing.
std::optional<LockContent> parseLock(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    LockContent content;
    bool ok = false;
    content.pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || content.pid <= 0)
        return std::nullopt;
    content.host = QString::fromUtf8(lines.value(2).trimmed());
    content.machineId = lines.value(3).trimmed();
    return content;
}

// The lock's bytes as QLockFile writes them for this process.
QByteArray lockContents()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
        + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
        + QSysInfo::bootUniqueId() + '\n';
}

ParticipantLock::Finding finding(ParticipantLock::Status status)
{
    ParticipantLock::Finding found;
    found.status = status;
    return found;
}

} // namespace

ParticipantLock::ParticipantLock(const QString& path)
    : path(path)
{
}

ParticipantLock::~ParticipantLock() = default;

ParticipantLock::Finding ParticipantLock::tryLock()
{
    if (lock && lock->isLocked())
        return finding(Status::Locked);

    bool takeOver = false;
    if (std::optional<Finding> found = inWay(&takeOver))
        return *found;

    auto candidate = std::make_unique<QLockFile>(path);
    // A session lasts hours: a lock QLockFile can read is stale only once
    // its holder has ended, one it cannot read only once it is old. Either
    // way QLockFile looks again before it removes anything.
    candidate->setStaleLockTime(takeOver ? unreadableLockSeconds * 1000 : 0);
    if (candidate->tryLock()) {
        lock = std::move(candidate);
        // Only the holder may: another copy's trial may be under way.
        const QFileInfo lockFile(path);
        RecordFile::removeLeftovers(lockFile.path(), lockFile.fileName());
        return finding(Status::Locked);
    }
    if (candidate->error() == QLockFile::LockFailedError) {
        // It may have changed since it was looked at: tell what is there now.
        bool ignored = false;
        if (std::optional<Finding> found = inWay(&ignored))
            return *found;
        return unwritable().value_or(finding(Status::HeldHere));
    }
    if (candidate->error() == QLockFile::PermissionError)
        return failure(Status::CannotLock, QStringLiteral("Permission denied"));
    return failure(Status::NotMade, QStringLiteral("Unknown error"));
}

// QLockFile tells no reason: a file of the lock's size written beside it
// learns the system's own. The fault may have passed since; then only the
// fallback can be told.
ParticipantLock::Finding ParticipantLock::failure(Status status, const QString& fallback) const
{
    Finding found = finding(status);
    found.reason = trialWrite();
    if (found.reason.isEmpty())
        found.reason = fallback;
    return found;
}

QString ParticipantLock::trialWrite() const
{
    const QFileInfo lockFile(path);
    return RecordFile::trialWrite(lockFile.path(), lockFile.fileName(), lockContents());
}

// QLockFile opens a lock for writing before it removes it as stale: one
// this user may not write stays, whether or not its holder lives.
std::optional<ParticipantLock::Finding> ParticipantLock::unwritable() const
{
#ifdef Q_OS_UNIX
    const RegularFile::Opened opened
        = RegularFile::openRegular(QFile::encodeName(path), O_WRONLY, RegularFile::Links::Refuse);
    if (opened.fd >= 0) {
        ::close(opened.fd);
        return std::nullopt;
    }
    const int code = opened.code;
    if (opened.refusal != RegularFile::Refusal::System
        || (code != EACCES && code != EPERM && code != EROFS))
        return std::nullopt;
    Finding found = finding(Status::NotReplaceable);
    found.reason = opened.reason;
    return found;
#else
    // Never built or run so far: asks Qt, which cannot tell why.
    if (QFileInfo(path).isWritable())
        return std::nullopt;
    Finding found = finding(Status::NotReplaceable);
    found.reason = QStringLiteral("Permission denied");
    return found;
#endif
}

// What stops the lock from being tried, if anything. A lock from this machine
// is left to QLockFile; so is content that is no lock and old enough to be a
// leftover (`takeOver`).
std::optional<ParticipantLock::Finding> ParticipantLock::inWay(bool* takeOver) const
{
    *takeOver = false;
    const std::optional<Entry> entry = RegularFile::entryAt(path);
    if (!entry)
        return std::nullopt;
    if (*entry != Entry::File) {
        // QLockFile would read through a link and hang on a pipe.
        Finding found = finding(Status::NotALockFile);
        found.entry = *entry;
        return found;
    }

    QFile file;
    QString error;
    const ProjectFile::Status status
        = ProjectFile::openRegular(file, path, ProjectFile::Links::Refuse, &error);
    if (status == ProjectFile::Status::Missing)
        return std::nullopt;
    if (status != ProjectFile::Status::Ok) {
        Finding found = finding(Status::Unreadable);
        found.reason = error;
        return found;
    }
    const std::optional<LockContent> content = parseLock(file.read(maxLockBytes));
    if (!content) {
        // Timed as QLockFile times it: a time stamp far in the future is
        // no lock being written now either.
        const qint64 age = QFileInfo(path).lastModified().msecsTo(QDateTime::currentDateTime());
        if (qAbs(age) > unreadableLockSeconds * 1000) {
            *takeOver = true;
            return std::nullopt;
        }
        return finding(Status::BeingWritten);
    }

    // Only this machine can tell whether the holder still runs. QLockFile
    // trusts an equal machine id over the host name, but lab machines cloned
    // from one image share their id while their names differ.
    if (!content->host.isEmpty() && content->host != QSysInfo::machineHostName()) {
        Finding found = finding(Status::OtherHost);
        found.host = content->host;
        return found;
    }
    const QByteArray ourId = QSysInfo::machineUniqueId();
    if (!content->machineId.isEmpty() && !ourId.isEmpty() && content->machineId != ourId) {
        Finding found = finding(Status::OtherMachine);
        found.host = content->host;
        found.machineId = content->machineId;
        return found;
    }
    return std::nullopt;
}
