#include "study/participantlock.h"

#include "model/projectfile.h"
#include "model/regularfile.h"
#include "model/systemerror.h"
#include "study/recordfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A lock is a few short lines; anything longer is no lock.
constexpr qint64 maxLockBytes = 4096;
// QLockFile takes a lock of this name beside a stale one while it removes it.
constexpr char removalSuffix[] = ".rmlock";

// What QLockFile writes, one item a line: the process id, the program's
// name, the host name, the machine id and the boot id.
struct LockContent {
    qint64 pid = 0;
    QString program;
    QString host;
    QByteArray machineId;
    QByteArray bootId;
};

// Read as QLockFile reads it, line by line as a text file: a line loses its
// last byte (its "\n", or "\r\n"; the last byte of a last line without one).
// A lock needs a positive process id, the rest may be missing.
std::optional<LockContent> parseLock(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (lines.size() < 5 && from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        QByteArray line = bytes.mid(from, end < 0 ? -1 : end + 1 - from);
        from = end < 0 ? bytes.size() : end + 1;
        if (line.endsWith("\r\n"))
            line.remove(line.size() - 2, 1);
        line.chop(1);
        lines << line;
    }
    LockContent content;
    bool ok = false;
    content.pid = lines.value(0).toLongLong(&ok);
    if (!ok || content.pid <= 0)
        return std::nullopt;
    content.program = QString::fromUtf8(lines.value(1));
    content.host = QString::fromUtf8(lines.value(2));
    content.machineId = lines.value(3);
    content.bootId = lines.value(4);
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

// Whether the process that wrote the lock on this machine may still run, as
// QLockFile tells it: its id is taken, and by a program of the lock's name.
// A process whose program cannot be seen (another user's) counts as another
// program.
bool holderRuns(const LockContent& content)
{
#ifdef Q_OS_UNIX
    if (::kill(pid_t(content.pid), 0) == -1 && errno == ESRCH)
        return false;
#endif
#ifdef Q_OS_LINUX
    if (::access("/proc/version", F_OK) != 0)
        return true;
    const QByteArray exe = "/proc/" + QByteArray::number(content.pid) + "/exe";
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t size = ::readlink(exe.constData(), target.data(), size_t(target.size()));
    if (size <= 0)
        return false;
    target.truncate(size);
    if (target.endsWith(" (deleted)"))
        target.chop(int(sizeof " (deleted)") - 1);
    // QLockFile follows a link of the lock's program name in the working folder.
    QFileInfo program(content.program);
    if (program.isSymLink())
        program.setFile(program.symLinkTarget());
    return QFileInfo(QFile::decodeName(target)).fileName() == program.fileName();
#else
    Q_UNUSED(content);
    return true;
#endif
}

// Whether QLockFile takes the lock for stale: written on this machine (told
// by the machine id where the lock has one, else by the host name) in
// another boot or by a process that has ended; else only by its age, where
// it counts one.
bool isStale(const std::optional<LockContent>& content, qint64 ageMs, qint64 staleMs)
{
    if (content) {
        const bool sameHost = content->machineId.isEmpty()
            ? content->host.isEmpty() || content->host == QSysInfo::machineHostName()
            : content->machineId == QSysInfo::machineUniqueId();
        if (sameHost) {
            if (!content->bootId.isEmpty() && content->bootId != QSysInfo::bootUniqueId())
                return true;
            if (!holderRuns(*content))
                return true;
        }
    }
    return staleMs > 0 && qAbs(ageMs) > staleMs;
}

ParticipantLock::Finding finding(ParticipantLock::Status status, const QString& path)
{
    ParticipantLock::Finding found;
    found.status = status;
    found.path = path;
    return found;
}

// Why this user may not write `path`, whose lock QLockFile opens for
// writing before it removes it; empty when nothing stops that.
QString unwritableReason(const QString& path)
{
#ifdef Q_OS_UNIX
    const RegularFile::Opened opened
        = RegularFile::openRegular(QFile::encodeName(path), O_WRONLY, RegularFile::Links::Refuse);
    if (opened.fd >= 0) {
        ::close(opened.fd);
        return QString();
    }
    const int code = opened.code;
    if (opened.refusal != RegularFile::Refusal::System
        || (code != EACCES && code != EPERM && code != EROFS))
        return QString();
    return opened.reason;
#else
    // Never built or run so far: asks Qt, which cannot tell why.
    return QFileInfo(path).isWritable() ? QString() : QStringLiteral("Permission denied");
#endif
}

// In a sticky folder only root and the owner of a file or of the folder may
// unlink the file; the system refuses anyone else with EPERM. There is no
// asking without unlinking.
QString stickyReason(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat file;
    struct stat folder;
    const uid_t user = ::geteuid();
    if (user != 0 && ::lstat(QFile::encodeName(path).constData(), &file) == 0
        && ::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder) == 0
        && (folder.st_mode & S_ISVTX) && file.st_uid != user && folder.st_uid != user)
        return englishErrorText(EPERM);
#else
    Q_UNUSED(path);
#endif
    return QString();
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
        return finding(Status::Locked, path);

    Walk names;
    if (std::optional<Finding> found = walk(&names))
        return *found;

    auto candidate = std::make_unique<QLockFile>(path);
    // A session lasts hours: a lock QLockFile can read is stale only once
    // its holder has ended, one it cannot read only once it is old. Age
    // counts only where the lock was found stale, so a live holder's lock
    // is never taken for stale by age. Either way QLockFile looks again
    // before it removes anything.
    candidate->setStaleLockTime(names.lockStale ? unreadableLockSeconds * 1000 : 0);
    if (candidate->tryLock()) {
        lock = std::move(candidate);
        // Only the holder may: another copy's trial may be under way.
        const QFileInfo lockFile(path);
        RecordFile::removeLeftovers(lockFile.path(), lockFile.fileName());
        return finding(Status::Locked, path);
    }
    switch (candidate->error()) {
    case QLockFile::LockFailedError:
        // It may have changed since it was looked at: tell what is there now.
        if (std::optional<Finding> found = walk(&names))
            return *found;
        if (names.lastStale.isEmpty() || names.endsLive)
            return finding(Status::HeldHere, path);
        // Its holder has ended, yet QLockFile left it: say why, where that
        // can be told. Otherwise a live copy holds it after all (QLockFile
        // takes a lock of another user's live process for stale, but cannot
        // remove it while that process holds it).
        return notReplaceable(names.lastStale).value_or(finding(Status::HeldHere, path));
    case QLockFile::PermissionError:
        return failure(Status::CannotLock, englishErrorText(EACCES));
    default:
        return failure(Status::NotMade, englishErrorText(OwnReason::LockNotMade));
    }
}

// QLockFile tells no reason: a file of the lock's size written beside it
// learns the system's own. The fault may have passed since; then only the
// fallback can be told.
ParticipantLock::Finding ParticipantLock::failure(Status status, const QString& fallback) const
{
    Finding found = finding(status, path);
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

// QLockFile replaces a stale lock while it holds a lock beside it, and
// replaces a stale one there the same way, with its default stale time. The
// names it reads so are looked at in turn, up to the first that is free or
// live: anything there that it would hang on or misjudge stops the attempt.
// Each name is longer than the one before, so the walk ends at the longest
// name the file system takes.
std::optional<ParticipantLock::Finding> ParticipantLock::walk(Walk* names) const
{
    *names = Walk();
    const qint64 defaultStaleMs = QLockFile(path).staleLockTime();
    QString name = path;
    qint64 junkMs = unreadableLockSeconds * 1000;
    qint64 lockMs = 0;
    for (;;) {
        Standing standing = Standing::Free;
        if (std::optional<Finding> found = lookAt(name, junkMs, lockMs, &standing))
            return found;
        if (name == path)
            names->lockStale = standing == Standing::Stale;
        if (standing != Standing::Stale) {
            names->endsLive = standing == Standing::Live;
            return std::nullopt;
        }
        names->lastStale = name;
        name += QLatin1String(removalSuffix);
        junkMs = defaultStaleMs;
        lockMs = defaultStaleMs;
    }
}

// What stops QLockFile from reading `name`, if anything, and otherwise
// whether it will replace what lies there: content that is no lock once it
// is older than `junkMs`, a lock once its holder has ended or, where
// `lockMs` is not 0, once it is older than that.
std::optional<ParticipantLock::Finding> ParticipantLock::lookAt(
    const QString& name, qint64 junkMs, qint64 lockMs, Standing* standing) const
{
    *standing = Standing::Free;
    const std::optional<Entry> entry = RegularFile::entryAt(name);
    if (!entry)
        return std::nullopt;
    if (*entry != Entry::File) {
        // QLockFile would read through a link and hang on a pipe.
        Finding found = finding(Status::NotALockFile, name);
        found.entry = *entry;
        return found;
    }

    QFile file;
    QString error;
    const ProjectFile::Status status
        = ProjectFile::openRegular(file, name, ProjectFile::Links::Refuse, &error);
    if (status == ProjectFile::Status::Missing)
        return std::nullopt;
    if (status != ProjectFile::Status::Ok) {
        Finding found = finding(Status::Unreadable, name);
        found.reason = error;
        return found;
    }
    const std::optional<LockContent> content = parseLock(file.read(maxLockBytes));
    // Timed as QLockFile times it: a time stamp far in the future counts as old.
    const qint64 age = QFileInfo(name).lastModified().msecsTo(QDateTime::currentDateTime());
    if (!content) {
        if (isStale(content, age, junkMs)) {
            *standing = Standing::Stale;
            return std::nullopt;
        }
        Finding found = finding(Status::BeingWritten, name);
        // Past the stale time, not at it: only then is the name taken over.
        found.waitSeconds = int((junkMs - qAbs(age)) / 1000) + 1;
        return found;
    }

    // Only this machine can tell whether the holder still runs. QLockFile
    // trusts an equal machine id over the host name, but lab machines cloned
    // from one image share their id while their names differ.
    if (!content->host.isEmpty() && content->host != QSysInfo::machineHostName()) {
        Finding found = finding(Status::OtherHost, name);
        found.host = content->host;
        return found;
    }
    const QByteArray ourId = QSysInfo::machineUniqueId();
    if (!content->machineId.isEmpty() && !ourId.isEmpty() && content->machineId != ourId) {
        Finding found = finding(Status::OtherMachine, name);
        found.host = content->host;
        found.machineId = content->machineId;
        return found;
    }
    *standing = isStale(content, age, lockMs) ? Standing::Stale : Standing::Live;
    return std::nullopt;
}

// Why QLockFile could not replace the stale lock at `name`, asked in the
// order of its steps: it makes a lock beside it, opens the stale one for
// writing and unlinks it.
std::optional<ParticipantLock::Finding> ParticipantLock::notReplaceable(const QString& name) const
{
    QString reason = trialWrite();
    if (reason.isEmpty())
        reason = unwritableReason(name);
    if (reason.isEmpty())
        reason = stickyReason(name);
    if (reason.isEmpty())
        return std::nullopt;
    Finding found = finding(Status::NotReplaceable, name);
    found.reason = reason;
    return found;
}
