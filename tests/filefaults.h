#pragma once

// What a test puts this process or a file under so that the program's reads
// and writes fail: a full disk, a user whom file permissions bind, a mode.

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testutils {

// Makes every write of this process past `bytes` into a file fail with
// EFBIG, as a full disk would, until it goes out of scope. The program
// ignores the signal such a write raises, so this leaves it alone. A stream
// capture is such a file too: keep the limit above what it takes in meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = rlim_t(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved {};
};

// File permissions bind root only as the effective user "nobody": as root,
// this process takes that user's ids (and no other groups) until it goes out
// of scope. Any other user is bound by them already and stays as it is.
class Unprivileged {
public:
    Unprivileged()
    {
        if (::geteuid() != 0)
            return;
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            return;
        groups.resize(::getgroups(0, nullptr));
        groups.resize(::getgroups(int(groups.size()), groups.data()));
        savedGid = ::getegid();
        dropped = ::setgroups(0, nullptr) == 0 && ::setegid(nobody->pw_gid) == 0
            && ::seteuid(nobody->pw_uid) == 0;
        if (!dropped)
            restore();
    }
    ~Unprivileged()
    {
        if (dropped)
            restore();
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // False when running as root and no unprivileged user could be taken.
    bool bound() const { return dropped || ::geteuid() != 0; }

private:
    void restore()
    {
        if (::seteuid(0) != 0 || ::setegid(savedGid) != 0
            || ::setgroups(groups.size(), groups.data()) != 0)
            qFatal("cannot return to root");
    }

    std::vector<gid_t> groups;
    gid_t savedGid = 0;
    bool dropped = false;
};

// chmod that says which file it could not change; check it where the test
// can fail.
[[nodiscard]] inline bool setMode(const QString& path, mode_t mode)
{
    if (::chmod(QFile::encodeName(path).constData(), mode) == 0)
        return true;
    qWarning("cannot change the mode of %s: %s", qPrintable(path), std::strerror(errno));
    return false;
}

} // namespace testutils
