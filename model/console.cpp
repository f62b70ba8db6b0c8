/*
 * Writes each message raw to a standard stream, adds a newline and flushes at once; file errors
 * get a fixed English start picked by the action, then the name and the reason.
 */
#include "model/console.h"

#include <QFile>

#include <cstdio>

static void writeLine(FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void printStdoutLine(const QByteArray& bytes)
{
    writeLine(stdout, bytes);
}

void printStderrLine(const QByteArray& bytes)
{
    writeLine(stderr, bytes);
}

// Lock, and any value outside the three, falls through to the lock text after the switch.
static QByteArray fileErrorStart(FileAction action)
{
    switch (action) {
    case FileAction::Read:
        return "Error: Cannot read file : ";
    case FileAction::Write:
        return "Error: Cannot write file : ";
    case FileAction::Lock:
        break;
    }
    return "Error: Cannot lock file : ";
}

void printFileError(FileAction action, const QString& reason)
{
    printStderrLine(fileErrorStart(action) + reason.toLocal8Bit());
}

void printFileError(FileAction action, const QString& name, const QString& reason)
{
    printStderrLine(
        fileErrorStart(action) + QFile::encodeName(name) + " : " + reason.toLocal8Bit());
}
