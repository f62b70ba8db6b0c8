#include "codeview/linecap.h"

#include <QFont>
#include <QHash>
#include <QPair>
#include <QTextLayout>
#include <QTextOption>

namespace {

// A line holding just `text`, laid out as the document lays out its lines.
struct LaidOut {
    LaidOut(const QString& text, const QFont& font)
        : layout(text, font)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        // A space at the end counts as much as any other character.
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout.setTextOption(option);
        layout.beginLayout();
        line = layout.createLine();
        layout.endLayout();
    }

    QTextLayout layout;
    QTextLine line;
};

bool breaksLine(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// The widest advance of a character and the widest a character can be at the
// end of a line, measured through the layout rather than the font's metrics:
// they are what Qt adds up, and a character the font lacks comes from another.
// A character's advance is where the next one starts; the last one of a line
// may reach further (an overhanging glyph, a soft hyphen shown at the end),
// and Qt counts that into the line's width.
QPair<qreal, qreal> measureFont(const QFont& font)
{
    qreal advance = 0;
    qreal last = 0;
    for (int code = 1; code <= 0xff; ++code) {
        const QChar c(code);
        if (breaksLine(c) || c == u'\t')
            continue;
        const LaidOut two(QString(2, c), font);
        const qreal second = two.line.cursorToX(1);
        advance = qMax(advance, second);
        last = qMax(last, two.line.naturalTextWidth() - second);
    }
    return { advance, last };
}

} // namespace

LineCap::LineCap(const QFont& font, qreal tabStop, qreal room)
    : font(font)
    , tabStop(tabStop)
    , room(room)
{
}

void LineCap::measure() const
{
    if (measured)
        return;
    // Measuring takes a layout per character and loads the fallback fonts;
    // every view has the same font.
    static QHash<QString, QPair<qreal, qreal>> fonts;
    auto found = fonts.find(font.key());
    if (found == fonts.end())
        found = fonts.insert(font.key(), measureFont(font));
    advance = found->first;
    overhang = qMax(0.0, found->second - advance);
    measured = true;
}

// No character comes near the width of a tab stop (80 pixels against about 7
// for the code font), at the end of a line either: a line that would fit as
// all tabs fits without measuring the font, which most files never need.
bool LineCap::surelyFits(qsizetype length) const
{
    return qreal(length) * tabStop <= room;
}

qreal LineCap::widest(qsizetype length, qsizetype tabs) const
{
    measure();
    return overhang + qreal(length - tabs) * advance + qreal(tabs) * tabStop;
}

qsizetype LineCap::fit(QStringView line) const
{
    if (surelyFits(line.size()))
        return line.size();
    measure();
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
    if (surelyFits(text.size()))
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
