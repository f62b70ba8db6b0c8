#include "model/systemerror.h"

#include <QList>

#include <cstring>

#if defined(__GLIBC__)
#include <clocale>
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
    QString german;
};

// glibc has no translation for these, yet a box gives every reason in the
// machine's language; German is the only other language of the study.
const OwnText ownTexts[] = {
    { OwnReason::NotRegular, QStringLiteral("Not a regular file"),
        QStringLiteral("Keine regul\u00e4re Datei") },
    { OwnReason::SymbolicLink, QStringLiteral("Is a symbolic link"),
        QStringLiteral("Ist eine symbolische Verkn\u00fcpfung") },
    { OwnReason::TooLarge, QStringLiteral("File is too large"),
        QStringLiteral("Die Datei ist zu gro\u00df") },
    { OwnReason::NotPlainName, QStringLiteral("Not a file name in the project folder"),
        QStringLiteral("Kein Dateiname innerhalb des Projektordners") },
    { OwnReason::ComputerName, QStringLiteral("The computer name cannot be part of a file name"),
        QStringLiteral("Der Computername kann nicht Teil eines Dateinamens sein") },
    { OwnReason::NotReadBack, QStringLiteral("File was not read back"),
        QStringLiteral("Die Datei wurde nicht wieder eingelesen") },
    { OwnReason::LockNotMade, QStringLiteral("Unknown error"),
        QStringLiteral("Unbekannter Fehler") },
};

#if defined(__GLIBC__)
// glibc's text for an error number it has no name for: this, then the number.
constexpr char unknownErrorPrefix[] = "Unknown error ";

// Whether the messages' language, as glibc picks it for its own reasons, is
// German: LANGUAGE's first choice, else the messages locale's; under "C"
// glibc ignores LANGUAGE and stays English.
bool messagesInGerman()
{
    const char* locale = std::setlocale(LC_MESSAGES, nullptr);
    if (!locale || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
        return false;
    QByteArray name = locale;
    const QByteArray choices = qgetenv("LANGUAGE");
    for (const QByteArray& choice : choices.split(':')) {
        if (!choice.isEmpty()) {
            name = choice;
            break;
        }
    }
    // "de", "de_AT.UTF-8", "de_CH@euro": the language comes first.
    return name.startsWith("de") && (name.size() == 2 || std::strchr("_.@", name.at(2)));
}
#endif

} // namespace

QString englishErrorText(int code)
{
#if defined(ORVANTA_HAVE_STRERRORDESC_NP)
    // The untranslated text of glibc's own table.
    if (const char* text = ::strerrordesc_np(code))
        return QString::fromLatin1(text);
    return QLatin1String(unknownErrorPrefix) + QString::number(code);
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
    for (const OwnText& own : ownTexts) {
        if (own.english == englishReason)
            return messagesInGerman() ? own.german : own.english;
    }
    // glibc's English texts are the keys of its own translations: strerror
    // looks them up the same way, in the process's locale. Its text for a
    // number it does not know is the key, then the number.
    const QLatin1String unknown(unknownErrorPrefix);
    const bool numbered = englishReason.startsWith(unknown);
    const QString key = numbered ? QString(unknown) : englishReason;
    const QString number = numbered ? englishReason.mid(unknown.size()) : QString();
    return QString::fromLocal8Bit(::dgettext("libc", key.toUtf8().constData())) + number;
#else
    // Never built or run so far: every reason stays English, the program's
    // own too.
    return englishReason;
#endif
}
