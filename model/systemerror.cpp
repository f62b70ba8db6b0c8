#include "model/systemerror.h"

#include <cstring>

#if defined(__GLIBC__)
#include <libintl.h>
#endif

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
#define ORVANTA_HAVE_STRERRORDESC_NP
#elif defined(Q_OS_UNIX)
#include <locale.h>
#endif

namespace {

struct OwnText {
    OwnReason reason;
    QString english;
};

const OwnText ownTexts[] = {
    { OwnReason::NotRegular, QStringLiteral("Not a regular file") },
    { OwnReason::SymbolicLink, QStringLiteral("Is a symbolic link") },
    { OwnReason::TooLarge, QStringLiteral("File is too large") },
    { OwnReason::NotPlainName, QStringLiteral("Not a file name in the project folder") },
    { OwnReason::ComputerName, QStringLiteral("The computer name cannot be part of a file name") },
    { OwnReason::NotReadBack, QStringLiteral("File was not read back") },
    { OwnReason::LockNotMade, QStringLiteral("Unknown error") },
};

} // namespace

QString englishErrorText(int code)
{
#if defined(ORVANTA_HAVE_STRERRORDESC_NP)
    // The untranslated text of glibc's own table.
    if (const char* text = ::strerrordesc_np(code))
        return QString::fromLatin1(text);
    return QStringLiteral("Unknown error ") + QString::number(code);
#elif defined(Q_OS_UNIX)
    // Other C libraries (never built or run so far): the "C" locale's
    // messages are the untranslated ones; the locale object is our own, so
    // neither the process's nor the thread's locale changes.
    static const locale_t untranslated = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (untranslated)
        return QString::fromLatin1(::strerror_l(code, untranslated));
    return QStringLiteral("Error ") + QString::number(code);
#else
    // Never built or run so far: the C runtime of Windows has one set of
    // English texts.
    return QString::fromLatin1(std::strerror(code));
#endif
}

QString englishErrorText(OwnReason reason)
{
    for (const OwnText& own : ownTexts) {
        if (own.reason == reason)
            return own.english;
    }
    return QString();
}

QString localErrorText(const QString& englishReason)
{
#if defined(__GLIBC__)
    // glibc's English texts are the keys of its own translations: strerror
    // looks them up the same way, in the process's locale.
    return QString::fromLocal8Bit(::dgettext("libc", englishReason.toUtf8().constData()));
#else
    // Never built or run so far: the reason stays English.
    return englishReason;
#endif
}
