#pragma once

#include <QString>

// The system's reason for the error number `code`, in English whatever the
// process's locale. strerror() answers in the user's language, but the
// "Error: …" lines are read, searched and compared by whoever runs the study,
// across lab machines. The process's locale is not touched to get it.
QString englishErrorText(int code);
