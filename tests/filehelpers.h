#pragma once

// Whole-file reads and writes for the tests and the benchmarks. A helper
// that fails says which file and why, and returns false for the caller to
// check: a QVERIFY inside a helper would only leave the helper, and the test
// would go on with a fixture it does not have.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

namespace testutils {

// Makes the folders on the way. The bytes count as written only once they
// are flushed and the file is closed: a full disk may show no sooner.
[[nodiscard]] inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qWarning("cannot make the folder of %s", qPrintable(path));
        return false;
    }
    QFile file(path);
    const bool written
        = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (written && file.error() == QFileDevice::NoError)
        return true;
    qWarning("cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
    return false;
}

// For a fixture that hands back what it built (a constructor, a view):
// there is no result for the caller to check, and going on would test a
// fixture that is not there, so a file it cannot write stops the run.
inline void writeFileOrStop(const QString& path, const QByteArray& bytes)
{
    if (!writeFile(path, bytes))
        qFatal("the fixture cannot be built: %s is not written", qPrintable(path));
}

// Empty when the file is missing or cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies every file and folder below `from`, hidden ones too, into `to`.
[[nodiscard]] inline bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to)) {
        qWarning("cannot make %s", qPrintable(to));
        return false;
    }
    const QFileInfoList entries
        = QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (!copyTree(entry.filePath(), target))
                return false;
        } else if (!QFile::copy(entry.filePath(), target)) {
            qWarning("cannot copy %s to %s", qPrintable(entry.filePath()), qPrintable(target));
            return false;
        }
    }
    return true;
}

} // namespace testutils
