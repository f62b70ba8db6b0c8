/*
 * Builds the German texts the questionnaire shows to participants: button labels, why a user or
 * computer name is refused, why the participant lock cannot be taken, and notices about a log or
 * answers file that was not saved or read. Each function returns a new QString, and many are built
 * from others. contactResearcher adds the shared request to contact the researcher, and quoted
 * wraps names in German quotation marks. lockRefusal picks its text by the Status of a
 * ParticipantLock::Finding and reads host, machineId, entry, reason or waitSeconds as that case
 * needs.
 */
#include "study/questiontexts.h"

namespace QuestionTexts {

namespace {

    // Appended by contactResearcher, so every message built through it ends with the same request.
    const QString contactText = QStringLiteral("Bitte wenden Sie sich an die Versuchsleitung.");

    // Names the kind of entry found where a lock file was expected, with its article, so it fits
    // the NotALockFile sentence "steht unter dem Namen %1 %2".
    QString entryText(ParticipantLock::Entry entry)
    {
        switch (entry) {
        case ParticipantLock::Entry::Folder:
            return QStringLiteral("ein Ordner");
        case ParticipantLock::Entry::Link:
            return QStringLiteral("eine Verkn\u00fcpfung");
        case ParticipantLock::Entry::Pipe:
            return QStringLiteral("eine Pipe");
        case ParticipantLock::Entry::Socket:
            return QStringLiteral("ein Socket");
        case ParticipantLock::Entry::Device:
            return QStringLiteral("eine Ger\u00e4tedatei");
        // File falls through to the return below, as does any value outside the listed cases,
        // giving "eine Datei".
        case ParticipantLock::Entry::File:
            break;
        }
        return QStringLiteral("eine Datei");
    }

    // German singular needs its own form: 1 gives "1 Sekunde", while 0 or 5 give "0 Sekunden" or
    // "5 Sekunden".
    QString seconds(int count)
    {
        return count == 1 ? QStringLiteral("1 Sekunde") : QStringLiteral("%1 Sekunden").arg(count);
    }

} // namespace

QString quoted(const QString& text)
{
    // Low opening mark before and high closing mark after, so quoted("Weiter") yields „Weiter“.
    return QStringLiteral("\u201e") + text + QStringLiteral("\u201c");
}

QString nextButton()
{
    // Also quoted inside the BeingWritten lock text, so that message names the button the
    // participant must press again.
    return QStringLiteral("Weiter");
}

QString finishButton()
{
    return QStringLiteral("Fertig!");
}

QString unusableName()
{
    return QStringLiteral(
        "Dieser Benutzername kann nicht verwendet werden. Der Name darf keines der Zeichen "
        "/ \\ : * ? \" < > | und keine Steuerzeichen enthalten, nicht mit einem Punkt beginnen "
        "oder enden und nicht zu lang sein.");
}

QString computerNameRefused(const QString& shownName, const QString& why)
{
    // `why` is meant to be one of the sentences below that begin with "Er", which points back to
    // the computer name; the result ends with the contact request.
    return contactResearcher(
        QStringLiteral("Der Computername %1 kann nicht verwendet werden. ").arg(quoted(shownName))
        + why);
}

QString computerNameHasForbiddenCharacter()
{
    return QStringLiteral("Er enth\u00e4lt ein Zeichen, das in Dateinamen nicht stehen darf "
                          "(/ \\ : * ? \" < > | oder ein Steuerzeichen).");
}

QString computerNameTooLong(qsizetype utf8Bytes)
{
    // File names are limited in bytes, and a letter such as "ü" takes two.
    return QStringLiteral("Er ist mit %1 Byte (in UTF-8 gez\u00e4hlt) zu lang f\u00fcr die "
                          "Dateinamen.")
        .arg(utf8Bytes);
}

QString lockRefusal(const QString& file, const ParticipantLock::Finding& found)
{
    // Appended to both other-computer cases because this computer cannot tell whether the other
    // questionnaire still runs; it tells the researcher the file may be deleted once none runs
    // there.
    const QString notHere = QStringLiteral(
        " Ob er dort noch l\u00e4uft, l\u00e4sst sich von diesem Rechner aus nicht feststellen. "
        "Bitte wenden Sie sich an die Versuchsleitung: L\u00e4uft dort kein Fragebogen mehr, kann "
        "die Datei gel\u00f6scht werden.");
    // HeldHere, Locked and CannotLock break out to the generic "already running" text after the
    // switch.
    switch (found.status) {
    case ParticipantLock::Status::OtherHost:
        return QStringLiteral("Die Datei %1 im Projektordner zeigt, dass unter diesem "
                              "Benutzernamen ein Fragebogen auf dem Rechner %2 l\u00e4uft oder "
                              "lief.")
                   .arg(quoted(file), quoted(found.host))
            + notHere;
    case ParticipantLock::Status::OtherMachine:
        return QStringLiteral("Die Datei %1 im Projektordner zeigt, dass unter diesem "
                              "Benutzernamen ein Fragebogen auf einem anderen Rechner l\u00e4uft "
                              "oder lief, der ebenfalls %2 hei\u00dft (Rechnerkennung %3), etwa "
                              "einem aus demselben Abbild eingerichteten Rechner.")
                   .arg(quoted(file), quoted(found.host), QString::fromLatin1(found.machineId))
            + notHere;
    // Carries its own request to the researcher, so it does not go through contactResearcher,
    // which would add a second one.
    case ParticipantLock::Status::NotALockFile:
        return QStringLiteral("Im Projektordner steht unter dem Namen %1 %2, keine Sperrdatei. "
                              "Bitte wenden Sie sich an die Versuchsleitung: Der Eintrag muss "
                              "entfernt oder umbenannt werden.")
            .arg(quoted(file), entryText(found.entry));
    case ParticipantLock::Status::Unreadable:
        return contactResearcher(QStringLiteral("Die Sperrdatei %1 im Projektordner kann nicht "
                                                "gelesen werden (Grund: %2).")
                                     .arg(quoted(file), found.reason));
    case ParticipantLock::Status::NotReplaceable:
        return contactResearcher(
            QStringLiteral("Die Sperrdatei %1 im Projektordner kann nicht ersetzt werden "
                           "(Grund: %2). L\u00e4uft unter diesem Benutzernamen kein anderer "
                           "Fragebogen mehr, kann die Datei gel\u00f6scht werden.")
                .arg(quoted(file), found.reason));
    case ParticipantLock::Status::NotMade:
        return contactResearcher(QStringLiteral("Die Sperrdatei %1 kann im Projektordner nicht "
                                                "angelegt werden (Grund: %2).")
                                     .arg(quoted(file), found.reason));
    // Asks the participant to wait and press „Weiter“ again, after which the file is taken over;
    // with waitSeconds 1 it reads "warten Sie bitte 1 Sekunde".
    case ParticipantLock::Status::BeingWritten:
        return QStringLiteral(
            "Die Sperrdatei %1 im Projektordner wurde eben erst angelegt und enth\u00e4lt noch "
            "keine Sperre: Vermutlich startet gerade ein anderer Fragebogen unter diesem "
            "Benutzernamen. Ist das nicht der Fall, warten Sie bitte %2 und dr\u00fccken Sie "
            "dann erneut %3: Die Datei wird dann \u00fcbernommen.")
            .arg(quoted(file), seconds(found.waitSeconds), quoted(nextButton()));
    case ParticipantLock::Status::HeldHere:
    case ParticipantLock::Status::Locked:
    case ParticipantLock::Status::CannotLock:
        break;
    }
    return contactResearcher(
        QStringLiteral("Unter diesem Benutzernamen l\u00e4uft bereits ein anderer Fragebogen."));
}

QString logNotWritten()
{
    return QStringLiteral("Das Protokoll konnte nicht gespeichert werden.");
}

QString answersNotWritten()
{
    return QStringLiteral("Die Antworten konnten nicht gespeichert werden.");
}

QString answersNotRead(const QString& file)
{
    // Tells the participant that the unreadable file is kept rather than overwritten, so no
    // answers are lost.
    return QStringLiteral("Die Antwortdatei %1 im Projektordner kann nicht gelesen werden. Damit "
                          "keine Antworten verloren gehen, wird sie nicht ersetzt.")
        .arg(quoted(file));
}

QString pressStays(const QString& what, const QString& button, bool finishing)
{
    // finishing picks "stays open" over "stays on this page"; pressStays(answersNotWritten(),
    // nextButton(), false) gives the answers sentence, the page sentence, then the request to
    // contact the researcher and press „Weiter“ again.
    const QString stays = finishing ? QStringLiteral(" Der Fragebogen bleibt ge\u00f6ffnet.")
                                    : QStringLiteral(" Der Fragebogen bleibt auf dieser Seite.");
    return what + stays
        + QStringLiteral(" Bitte wenden Sie sich an die Versuchsleitung und dr\u00fccken Sie "
                         "danach erneut %1.")
              .arg(quoted(button));
}

QString contactResearcher(const QString& what)
{
    return what + QLatin1Char(' ') + contactText;
}

QString withReason(const QString& message, const QString& reason)
{
    // A blank line sets the reason apart as its own paragraph under "Grund:".
    return message + QStringLiteral("\n\nGrund: ") + reason;
}

QString separatorLeftOut()
{
    // Explains a "$" that was dropped from an answer: it separates answers in the answers file, so
    // no answer can contain it.
    return QStringLiteral("Das Zeichen \u201e$\u201c wurde weggelassen: Es trennt in der "
                          "Antwortdatei die Antworten voneinander und kann deshalb in keiner "
                          "Antwort stehen. Alles andere bleibt, wie Sie es eingegeben haben.");
}

} // namespace QuestionTexts
