#pragma once

#include <QByteArray>
#include <QString>

// Diagnostics go straight to the process's streams, one message per line,
// flushed at once so they interleave with Qt's own output as written.
void printStdoutLine(const QByteArray& bytes);
void printStderrLine(const QByteArray& bytes);

// What a file error line says could not be done to the file.
enum class FileAction { Read, Write, Lock };

// "Error: Cannot <read|write|lock> file : <reason>" on standard error, with
// the reason in the local encoding.
void printFileError(FileAction action, const QString& reason);
// The same with the file named before its reason:
// "Error: Cannot <read|write|lock> file : <name> : <reason>".
void printFileError(FileAction action, const QString& name, const QString& reason);
