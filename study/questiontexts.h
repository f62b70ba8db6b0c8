#pragma once

#include "study/participantlock.h"

#include <QString>

// What the questionnaire tells the participant and the researcher, in
// German: the texts of its boxes and notes, in one place. Reasons handed in
// are already in the machine's language.
namespace QuestionTexts {

// „text“
QString quoted(const QString& text);

// The next button's texts: on every page but the last, and on the last.
QString nextButton();
QString finishButton();

QString unusableName();
// `shownName` may be shortened; `why` is one of the two below.
QString computerNameRefused(const QString& shownName, const QString& why);
QString computerNameHasForbiddenCharacter();
QString computerNameTooLong(qsizetype utf8Bytes);

// What keeps the participant on the account page when the lock `file`
// cannot be taken, and what to do about it.
QString lockRefusal(const QString& file, const ParticipantLock::Finding& found);

// Which record was not written.
QString logNotWritten();
QString answersNotWritten();
// The answers file is there but cannot be read: it must not be replaced.
QString answersNotRead(const QString& file);

// `what`, then that the press stays where it is, and to press `button`
// again once the researcher has helped; `finishing` for "Fertig!".
QString pressStays(const QString& what, const QString& button, bool finishing);
// `what`, then to turn to the researcher.
QString contactResearcher(const QString& what);
// A box's message with the system's reason below it.
QString withReason(const QString& message, const QString& reason);

// Shown at an answer field from which a typed or pasted "$" was left out.
QString separatorLeftOut();

} // namespace QuestionTexts
