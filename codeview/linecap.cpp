#include "codeview/linecap.h"

#include <QFont>
#include <QTextLayout>
#include <QTextOption>

namespace {

// The width Qt gives a line holding just `text`, spaces included.
qreal laidOutWidth(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.naturalTextWidth();
}

bool breaksLine(QChar c)
{
    return c == u'\n' || c == u'\r';
}

} // namespace

LineCap::LineCap(const QFont& font, qreal tabStop, qreal room)
    : tabStop(tabStop)
    , room(room)
{
    // Measured through the layout rather than the font's metrics: they are
    // what Qt adds up, and a character the font lacks comes from another.
    // A character alone is as wide as its advance and its overhang, two of
    // them are one advance wider.
    for (int code = 1; code <= 0xff; ++code) {
        const QChar c(code);
        if (breaksLine(c) || c == u'\t')
            continue;
        const qreal one = laidOutWidth(QString(c), font);
        const qreal two = laidOutWidth(QString(2, c), font);
        advance = qMax(advance, two - one);
        overhang = qMax(overhang, 2 * one - two);
    }
}

qsizetype LineCap::fit(QStringView line) const
{
    // Most lines are far too short to need counting.
    if (overhang + qreal(line.size()) * qMax(advance, tabStop) <= room)
        return line.size();
    qreal width = overhang;
    for (qsizetype i = 0; i < line.size(); ++i) {
        width += line[i] == u'\t' ? tabStop : advance;
        if (width > room)
            return i;
    }
    return line.size();
}

QString LineCap::apply(const QString& text, QList<Cut>* cuts) const
{
    if (fit(text) == text.size())
        return text;
    const QStringView all(text);
    QString shown;
    qsizetype copied = 0; // what lies before this is in `shown`
    bool anyCut = false;
    int block = 0;
    for (qsizetype start = 0; start <= all.size(); ++block) {
        qsizetype end = start;
        while (end < all.size() && !breaksLine(all[end]))
            ++end;
        const qsizetype length = fit(all.mid(start, end - start));
        if (length < end - start) {
            shown += all.mid(copied, start + length - copied);
            copied = end;
            anyCut = true;
            cuts->append({ block, text.mid(start, end - start) });
        }
        // "\r\n" is one break, as are "\r" and "\n" alone.
        if (end + 1 < all.size() && all[end] == u'\r' && all[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    if (!anyCut)
        return text;
    shown += all.mid(copied);
    return shown;
}
