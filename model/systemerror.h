#pragma once

#include <QString>

// The system's reason for the error number `code`, in English whatever the
// process's locale. strerror() answers in the user's language, but the
// "Error: …" lines are read, searched and compared by whoever runs the study,
// across lab machines. The process's locale is not touched to get it.
QString englishErrorText(int code);

// The same reason in the machine's language, for the messages the user
// reads: `englishReason` as englishErrorText gives it, or a text of the
// program's own, which has no translation and comes back as it is.
QString localErrorText(const QString& englishReason);
