#pragma once

#include "tests/filehelpers.h"

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Captures what the code under test writes to a standard stream (1 or 2),
// byte for byte, by pointing the file descriptor at a temporary file.
class StreamCapture {
public:
    explicit StreamCapture(int fd)
        : fd(fd)
    {
        // Without the file nothing would be captured, and a test expecting
        // silence would pass unseen.
        if (!file.open())
            qFatal("cannot capture stream %d: %s", fd, qPrintable(file.errorString()));
        std::fflush(fd == 1 ? stdout : stderr);
        saved = ::dup(fd);
        ::dup2(file.handle(), fd);
    }
    ~StreamCapture() { finish(); }

    QByteArray finish()
    {
        if (saved >= 0) {
            std::fflush(fd == 1 ? stdout : stderr);
            ::dup2(saved, fd);
            ::close(saved);
            saved = -1;
            captured = testutils::readFile(file.fileName());
        }
        return captured;
    }

private:
    int fd;
    int saved = -1;
    QTemporaryFile file;
    QByteArray captured;
};
