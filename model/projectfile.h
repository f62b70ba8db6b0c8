#pragma once

#include "model/regularfile.h"

#include <QByteArray>
#include <QString>

class QFile;

// Reading the files of a project folder. The folder comes from outside (it is
// copied between lab machines), so a name in it may be a pipe, a device or a
// link to one: only regular files are read, and never more than a bound.
namespace ProjectFile {

// Bounds on what one read takes in. Sources must still open when they are one
// line of tens of MiB (minified code, generated tables).
constexpr qint64 maxTextFileBytes = 16 * 1024 * 1024; // model.m, questions.txt, log, answers
constexpr qint64 maxSourceFileBytes = 128 * 1024 * 1024;

using Links = RegularFile::Links;

enum class Status {
    Ok,
    Missing, // nothing of that name
    NotRegular, // a folder, pipe, device or socket (after following links)
    TooLarge, // larger than the bound; nothing is returned
    Unreadable, // exists but cannot be opened or read, or is a refused link
};

struct Result {
    QByteArray bytes; // up to the first NUL, unless read whole
    Status status = Status::Missing;
    QString error; // the system's reason, for the readers that print one
};

// Opens `path` read-only into `file` when it names a regular file; never
// blocks on a pipe. The opened file carries no name (it is opened from its
// descriptor). On failure `file` stays closed and the status says why.
Status openRegular(
    QFile& file, const QString& path, Links links = Links::Follow, QString* error = nullptr);

// The file's bytes before its first NUL, read whole, at most `maxBytes` of them.
Result read(const QString& path, qint64 maxBytes, Links links = Links::Follow);

// Every byte of the file, NULs included, at most `maxBytes` of them: for the
// files that go through a parser of their own.
Result readWhole(const QString& path, qint64 maxBytes, Links links = Links::Follow);

// The same bytes taken as Latin-1 characters, one per byte; empty for a file
// that cannot be read. This is how the program reads its own text files.
QString readLatin1(const QString& path, qint64 maxBytes, Links links = Links::Follow);

// A file that is there but refused (not a regular file, over its bound,
// unreadable) is news to the researcher, unlike a missing one: it gets one
// line "Error: Cannot read file : <name> : <reason>" on standard error, the
// first time in a run that it is read, whichever reader meets it. <name> is
// the path below the project folder when the file lies in it.
void reportRefused(const QString& path, const Result& result);

// The folder that reportRefused names files from; set once the project
// folder is chosen.
void setProjectFolder(const QString& folder);

} // namespace ProjectFile
