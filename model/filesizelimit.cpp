#include <QtGlobal>

#include <csignal>

// Under a file-size limit (ulimit -f) the first write past it raises
// SIGXFSZ, whose default action ends the program in the middle of a record.
// Ignored, that write fails with EFBIG as on a full disk, which every writer
// handles. Set before main, so that it holds from the first byte anything
// writes: the lock, the diagnostics, and the questionnaire or a colour save
// used on their own without the main window.
static void ignoreFileSizeSignal()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}
Q_CONSTRUCTOR_FUNCTION(ignoreFileSizeSignal)
