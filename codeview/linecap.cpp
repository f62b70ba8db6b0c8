#include "codeview/linecap.h"

namespace LineCap {

namespace {

    bool breaksLine(QChar c)
    {
        return c == u'\n' || c == u'\r';
    }

} // namespace

QString apply(const QString& text, QList<Cut>* cuts)
{
    if (text.size() <= shownLength)
        return text;
    const QStringView all(text);
    QString shown;
    qsizetype copied = 0; // what lies before this is in `shown`
    int block = 0;
    for (qsizetype start = 0; start <= all.size(); ++block) {
        qsizetype end = start;
        while (end < all.size() && !breaksLine(all[end]))
            ++end;
        if (end - start > shownLength) {
            shown += all.mid(copied, start + shownLength - copied);
            copied = end;
            cuts->append({ block, text.mid(start, end - start) });
        }
        // "\r\n" is one break, as are "\r" and "\n" alone.
        if (end + 1 < all.size() && all[end] == u'\r' && all[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    if (copied == 0)
        return text;
    shown += all.mid(copied);
    return shown;
}

} // namespace LineCap
