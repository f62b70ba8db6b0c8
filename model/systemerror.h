#pragma once

#include <QString>

// The system's reason for the error number `code`, in English whatever the
// process's locale. strerror() answers in the user's language, but the
// "Error: …" lines are read, searched and compared by whoever runs the study,
// across lab machines. The process's locale is not touched to get it.
QString englishErrorText(int code);

// The reasons the program gives itself, where the system has none of its own.
enum class OwnReason {
    NotRegular, // a folder, pipe, device or socket where a file is read or written
    SymbolicLink, // a link where links are refused
    TooLarge, // larger than the program reads
    NotPlainName, // a name that would lie outside the project folder
    ComputerName, // the computer name makes the participant's file names unusable
    NotReadBack, // answers on disk that the questionnaire has not read back
    LockNotMade, // QLockFile failed, and a trial write beside it did not
};

// Its English text, for the "Error: …" lines as for the system's reasons.
QString englishErrorText(OwnReason reason);

// The same reason in the machine's language, for the messages the user
// reads: `englishReason` as englishErrorText gives it, the system's or the
// program's own.
QString localErrorText(const QString& englishReason);
