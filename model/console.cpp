#include "model/console.h"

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
