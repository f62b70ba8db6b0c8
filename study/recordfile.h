#pragma once

#include <QByteArray>
#include <QString>

// Writing the study's records (the activity log and the answers) into the
// project folder. They are the only data a session produces, so a write
// either lands whole or leaves the file as it was, and says why it failed.
// The folder comes from outside: a name in it that is a link, a folder or
// anything but a regular file is never written through.
//
// What is said here holds on Unix-like systems, where the program is built
// and tested. Elsewhere (Windows) a branch of its own stands in, which has
// never been built or run: it checks a name by looking at it before it
// opens it, so a name swapped in between is not noticed; it does not sync
// an append to the disk; it has no in-place rewrite, so in a folder that
// takes no new file a replace fails and the old text stays; and it removes
// no leftovers.
namespace RecordFile {

// `replace` writes beside the file before it takes the file's place, under
// the file's name, this marker and six random characters. No person names a
// backup so, which keeps what a cut save leaves apart from the researcher's
// own copies ("….backup", "….orig01").
inline constexpr char temporaryMarker[] = ".orvanta-save-";
constexpr int temporaryRandomChars = 6;
// How much longer than the file's own name a temporary name is, in bytes.
constexpr int temporarySuffixBytes = int(sizeof temporaryMarker) - 1 + temporaryRandomChars;

// Appends `bytes` to the file `name` in `folder`, creating it when missing.
// On failure the file keeps its old length: no cut record stays behind.
bool append(const QString& folder, const QString& name, const QByteArray& bytes, QString* error);

// Replaces the file `name` in `folder` by `bytes`. Afterwards it holds either
// all of them or its old text. An existing file that cannot be opened for
// reading and writing is left alone. Where no new file can be made in the
// folder, the existing file is rewritten in place and put back on failure
// (Unix-like systems only).
bool replace(const QString& folder, const QString& name, const QByteArray& bytes, QString* error);

// Writes `bytes` into a new file in `folder` named as a temporary file of
// `name` and removes it again: the system's reason why a new file of that
// size cannot be written there, or an empty text when it can. Nothing else
// is touched; a trial cut short leaves what removeLeftovers(folder, name) clears.
QString trialWrite(const QString& folder, const QString& name, const QByteArray& bytes);

// Removes what a `replace` or `trialWrite` of `name` cut short (a crash, a
// power cut) left in `folder`: regular files named exactly as its temporary
// files are, the marker included. Every other file stays.
// Only for the one who holds `name`, or a save under way would lose its file.
void removeLeftovers(const QString& folder, const QString& name);

} // namespace RecordFile
