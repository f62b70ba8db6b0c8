#pragma once

#include "model/regularfile.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QLockFile;

// Keeps a second copy of the program off one participant's files. The
// project folder is shared and copied between lab machines, so what lies at
// the lock's name is looked at first: only a lock written on this machine is
// left to QLockFile, which takes it over once its holder has ended. Whatever
// else is in the way is reported, never removed. The same holds for the lock
// QLockFile takes beside a stale one while it replaces it ("<lock>.rmlock").
class ParticipantLock {
public:
    enum class Status {
        Locked,
        CannotLock, // the folder takes no new file; the session goes on without
        NotMade, // the lock could not be written (a full disk)
        HeldHere, // a live copy on this machine holds it
        BeingWritten, // no lock in it yet, and too young to be a leftover
        OtherHost, // written on another computer: whether that copy lives cannot be told
        OtherMachine, // the same host name with another machine id (a cloned machine)
        NotALockFile, // a folder, link, pipe, socket or device has the name
        Unreadable,
        NotReplaceable, // its holder has ended, but this user may not replace it
    };
    using Entry = RegularFile::Entry;

    struct Finding {
        Status status = Status::Locked;
        QString path; // what it is about: the lock, or the one QLockFile takes beside it
        Entry entry = Entry::File;
        QString host; // the lock's host name, for OtherHost and OtherMachine
        QByteArray machineId; // the lock's machine id, for OtherMachine
        // The system's reason, for CannotLock, NotMade, Unreadable and NotReplaceable.
        QString reason;
        // For BeingWritten: the whole seconds after which the name is taken over.
        int waitSeconds = 0;
    };

    // A file at the lock's name that holds no lock (empty, cut short, junk)
    // is taken over once it is older than this. A copy of the program that
    // is creating its lock fills it within far less.
    static constexpr int unreadableLockSeconds = 10;

    explicit ParticipantLock(const QString& path);
    ~ParticipantLock();
    ParticipantLock(const ParticipantLock&) = delete;
    ParticipantLock& operator=(const ParticipantLock&) = delete;

    QString fileName() const { return path; }
    Finding tryLock();

private:
    // Whether QLockFile, reading a name, will replace what lies there.
    enum class Standing { Free, Live, Stale };
    // The names QLockFile reads, from the lock's own to the first that is
    // not stale.
    struct Walk {
        bool lockStale = false;
        QString lastStale; // the stale name QLockFile would replace last
        bool endsLive = false;
    };

    std::optional<Finding> walk(Walk* walk) const;
    std::optional<Finding> lookAt(
        const QString& name, qint64 junkMs, qint64 lockMs, Standing* standing) const;
    std::optional<Finding> notReplaceable(const QString& name) const;
    Finding failure(Status status, const QString& fallback) const;
    QString trialWrite() const;

    QString path;
    std::unique_ptr<QLockFile> lock;
};
