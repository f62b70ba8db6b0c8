#include "codeview/linewindows.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <limits>

namespace {

// Qt starts a new run after this many characters without another reason.
constexpr int maxRunLength = 4096;
// A new window reaches this far past the clip on either side, so that
// scrolling sideways by a step draws from the same window.
constexpr qreal reserve = 600;
// Offsets are noted at most this often along a line, in characters.
constexpr int checkpointStep = 256;

// Qt's fixed-point unit, 1/64 pixel; every run of a line starts on one.
qint64 toFixed(qreal x)
{
    return qRound64(x * 64);
}

qreal toReal(qint64 x)
{
    return qreal(x) / 64;
}

bool isLatin(QChar c)
{
    return c.script() == QChar::Script_Latin;
}

// Qt gives Latin-1 text no other script and no direction but the line's.
bool isLatin1(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
}

// The highlighter only colours; a format that changed the font or split the
// text otherwise would make runs that a window does not know of.
bool onlyColors(const QList<QTextLayout::FormatRange>& formats)
{
    return std::all_of(formats.cbegin(), formats.cend(), [](const QTextLayout::FormatRange& range) {
        const QMap<int, QVariant> properties = range.format.properties();
        return std::all_of(properties.keyBegin(), properties.keyEnd(),
            [](int property) { return property == QTextFormat::ForegroundBrush; });
    });
}

// How wide a glyph may draw past its advance.
qreal overhang(const QFont& font)
{
    return 2 * QFontMetricsF(font).maxWidth() + 2;
}

} // namespace

LineWindows::LineWindows(QTextDocument* document)
    : document(document)
{
}

LineWindows::~LineWindows() = default;

bool LineWindows::isLong(const QTextBlock& block)
{
    return block.length() - 1 > wholeLength;
}

bool LineWindows::mayDraw(const QTextBlock& block) const
{
    const auto found = lines.find(block.blockNumber());
    return found == lines.end() || !found->second.refused;
}

// What the whole line is laid out with must be what a window can copy.
bool LineWindows::suits(const QTextBlock& block) const
{
    const QTextLayout* whole = block.layout();
    if (!isLong(block) || !whole || whole->lineCount() != 1 || !whole->preeditAreaText().isEmpty()
        || document->documentLayout()->paintDevice())
        return false;
    const QTextOption option = whole->textOption();
    const QTextOption::Flags shown = QTextOption::ShowTabsAndSpaces
        | QTextOption::ShowLineAndParagraphSeparators | QTextOption::ShowDocumentTerminator;
    if (option.textDirection() != Qt::LeftToRight || !option.tabs().isEmpty()
        || (option.flags() & shown)
        || (option.alignment() & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)))
        return false;
    const QTextBlockFormat format = block.blockFormat();
    if (format.background().style() != Qt::NoBrush || block.textList()
        || format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
        return false;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        if (!it.fragment().charFormat().properties().isEmpty())
            return false;
    }
    return true;
}

// Where Qt splits the whole line into runs: at every tab, on either side of
// it; every 4096 characters without a tab; and wherever a format starts or
// ends.
void LineWindows::learn(Line& line, const QTextBlock& block) const
{
    line.text = block.text();
    const int length = int(line.text.size());
    line.tabs.clear();
    line.boundaries = { 0, length };
    int base = 0;
    const auto addRuns = [&line](int from, int to) {
        for (int p = from + maxRunLength; p < to; p += maxRunLength)
            line.boundaries.append(p);
    };
    for (int i = 0; i < length; ++i) {
        if (line.text.at(i) != u'\t')
            continue;
        addRuns(base, i);
        line.tabs.append(i);
        line.boundaries << i << i + 1;
        base = i + 1;
    }
    addRuns(base, length);
    for (const QTextLayout::FormatRange& range : std::as_const(line.formats)) {
        line.boundaries << qBound(0, range.start, length)
                        << qBound(0, range.start + range.length, length);
    }
    std::sort(line.boundaries.begin(), line.boundaries.end());
    line.boundaries.erase(
        std::unique(line.boundaries.begin(), line.boundaries.end()), line.boundaries.end());
    line.hasLatin = std::any_of(line.text.cbegin(), line.text.cend(), isLatin);
    line.tabStop = line.tabs.isEmpty() ? 0 : tabStopOf(block.layout()->textOption());
}

// The distance between tab stops, if a window finds them where the document
// does: a layout of its own scales them by the font's resolution, the
// document's lines do not.
qint64 LineWindows::tabStopOf(const QTextOption& option) const
{
    const qreal distance = option.tabStopDistance() > 0 ? option.tabStopDistance() : 80;
    QTextLayout probe(QStringLiteral("\t"), document->defaultFont());
    probe.setTextOption(option);
    probe.beginLayout();
    const QTextLine line = probe.createLine();
    probe.endLayout();
    const qint64 stop = qint64(distance * 64);
    return toFixed(line.cursorToX(1) - line.x()) == stop ? stop : 0;
}

// The position after the last tab before `position`, where Qt last started
// counting towards a run of 4096 characters.
static int runBase(const QList<int>& tabs, int position)
{
    const auto tab = std::lower_bound(tabs.cbegin(), tabs.cend(), position);
    return tab == tabs.cbegin() ? 0 : *(tab - 1) + 1;
}

// A start from which Qt, shaping only the text from there, splits runs
// where it splits them in the whole line.
bool LineWindows::isNatural(const Line& line, int position) const
{
    if (position == 0 || line.text.at(position) == u'\t' || line.text.at(position - 1) == u'\t')
        return true;
    return (position - runBase(line.tabs, position)) % maxRunLength == 0;
}

// A window of the line from `from` to `end` is shaped and placed as the
// whole line is if a tab in it finds the same tab stops and it makes no run
// that the line does not (and its script is the line's: scriptEnd()).
bool LineWindows::exact(const Line& line, const Checkpoint& from, int end) const
{
    const auto tab = std::lower_bound(line.tabs.cbegin(), line.tabs.cend(), from.position);
    const bool hasTab = tab != line.tabs.cend() && *tab < end;
    if (hasTab && (line.tabStop == 0 || from.x % line.tabStop != 0))
        return false;
    return isNatural(line, from.position) || (hasTab ? *tab : end) - from.position <= maxRunLength;
}

// Qt gives a line the script of its first letter, if it has one: the least
// end at or after `end` for which a window from `start` holds a letter too
// if the line does, or -1.
int LineWindows::scriptEnd(const Line& line, int start, int end) const
{
    if (!line.hasLatin)
        return end;
    const auto latin = std::find_if(line.text.cbegin() + start, line.text.cend(), isLatin);
    if (latin == line.text.cend())
        return -1;
    const int position = int(latin - line.text.cbegin());
    return position < end ? end : boundaryFrom(line, position + 1);
}

int LineWindows::boundaryFrom(const Line& line, int position) const
{
    const auto it = std::lower_bound(line.boundaries.cbegin(), line.boundaries.cend(), position);
    return it == line.boundaries.cend() ? int(line.text.size()) : *it;
}

// The window of the line from `from` to `end`, laid out as the document lays
// out the whole line; none if its line would not be of the same height.
std::unique_ptr<QTextLayout> LineWindows::layOut(
    const Line& line, const QTextBlock& block, const Checkpoint& from, int end) const
{
    const QTextLayout* whole = block.layout();
    const QTextLine wholeLine = whole->lineAt(0);
    QList<QTextLayout::FormatRange> formats;
    for (const QTextLayout::FormatRange& range : std::as_const(line.formats)) {
        const int start = qMax(range.start, from.position);
        const int stop = qMin(range.start + range.length, end);
        if (start < stop)
            formats.append({ start - from.position, stop - start, range.format });
    }
    // Counting from elsewhere, the window would not start the run that the
    // whole line starts 4096 characters after a tab: an empty format does.
    if (!isNatural(line, from.position)) {
        const int base = runBase(line.tabs, from.position);
        const int run = base + ((from.position - base) / maxRunLength + 1) * maxRunLength;
        const auto tab = std::lower_bound(line.tabs.cbegin(), line.tabs.cend(), from.position);
        if (run < end && (tab == line.tabs.cend() || run < *tab))
            formats.append({ run - from.position, 0, QTextCharFormat() });
    }

    auto window = std::make_unique<QTextLayout>(
        line.text.mid(from.position, end - from.position), document->defaultFont());
    window->setTextOption(whole->textOption());
    window->setFormats(formats);
    window->setCacheEnabled(true);
    window->beginLayout();
    QTextLine windowLine = window->createLine();
    windowLine.setLeadingIncluded(wholeLine.leadingIncluded());
    windowLine.setLineWidth(wholeLine.width());
    window->endLayout();
    if (window->lineCount() != 1 || windowLine.ascent() != wholeLine.ascent()
        || windowLine.descent() != wholeLine.descent()
        || windowLine.leading() != wholeLine.leading())
        return nullptr;
    return window;
}

// Notes the offsets of some of the places in `layout`, a window from `from`
// to `end`, where windows may start later: every so often, every run that
// Qt starts after 4096 characters (a window may always start there), and
// the last one, where a window on from this one would start.
void LineWindows::note(Line& line, const QTextLayout& layout, const Checkpoint& from, int end) const
{
    const QTextLine windowLine = layout.lineAt(0);
    const auto first
        = std::upper_bound(line.boundaries.cbegin(), line.boundaries.cend(), from.position);
    const auto stop = std::lower_bound(first, line.boundaries.cend(), end);
    QList<int> places;
    int last = from.position;
    int lastAfterTab = from.position;
    for (auto it = first; it != stop; ++it) {
        const int position = *it;
        const bool afterTab = line.text.at(position - 1) == u'\t';
        const int base = runBase(line.tabs, position);
        const bool runByLength = position > base && (position - base) % maxRunLength == 0;
        const bool spaced = position - last >= checkpointStep
            || (afterTab && position - lastAfterTab >= checkpointStep) || runByLength
            || (it + 1 == stop && position - last >= checkpointStep / 8);
        if (!spaced)
            continue;
        places.append(position);
        last = position;
        if (afterTab)
            lastAfterTab = position;
    }
    QList<Checkpoint> found;
    for (const int position : std::as_const(places)) {
        // Qt moves a cursor off a place between characters of one cluster.
        int cursor = position - from.position;
        const qreal x = windowLine.cursorToX(&cursor);
        if (cursor == position - from.position)
            found.append({ position, from.x + toFixed(x - windowLine.x()) });
    }
    if (found.isEmpty())
        return;
    QList<Checkpoint> merged;
    merged.reserve(line.checkpoints.size() + found.size());
    const auto byPosition
        = [](const Checkpoint& a, const Checkpoint& b) { return a.position < b.position; };
    std::merge(line.checkpoints.cbegin(), line.checkpoints.cend(), found.cbegin(), found.cend(),
        std::back_inserter(merged), byPosition);
    merged.erase(
        std::unique(merged.begin(), merged.end(),
            [](const Checkpoint& a, const Checkpoint& b) { return a.position == b.position; }),
        merged.end());
    line.checkpoints = merged;
}

// About how many characters it takes to go `dx` (1/64 pixel) along a line:
// a little more than their average width says.
int LineWindows::charsFor(qint64 dx) const
{
    const qreal chars = toReal(qMax<qint64>(dx, 0)) / averageWidth * 1.1 + 32;
    return chars >= std::numeric_limits<int>::max() / 2 ? std::numeric_limits<int>::max() / 2
                                                        : int(chars);
}

// The last of the known offsets up to `x`, read along the line.
int LineWindows::lastBefore(const Line& line, qint64 x)
{
    int index = 0;
    while (index + 1 < line.checkpoints.size() && line.checkpoints.at(index + 1).x <= x)
        ++index;
    return index;
}

// Finds offsets up to `x` on from the nearest known one, so that a window
// there need not start far to its left. False if the line cannot be laid
// out in windows.
bool LineWindows::reach(Line& line, const QTextBlock& block, qint64 x) const
{
    for (;;) {
        const int best = lastBefore(line, x);
        if (x - line.checkpoints.at(best).x <= toFixed(reserve))
            return true;
        // A stretch on past it, from the latest start that can begin an
        // exact one (further back, if a tab or a letter asks for it). At most
        // a run long: a longer one could only start where Qt starts a run,
        // often far back.
        const Checkpoint& nearest = line.checkpoints.at(best);
        const int wanted = boundaryFrom(line,
            int(qMin<qint64>(qint64(nearest.position) + qMin(charsFor(x - nearest.x), maxRunLength),
                line.text.size())));
        int from = best;
        int end = -1;
        for (; from >= 0; --from) {
            end = scriptEnd(line, line.checkpoints.at(from).position, wanted);
            if (end >= 0 && exact(line, line.checkpoints.at(from), end))
                break;
        }
        if (from < 0)
            return true;
        const Checkpoint start = line.checkpoints.at(from);
        const std::unique_ptr<QTextLayout> laidOut = layOut(line, block, start, end);
        if (!laidOut)
            return false;
        const qsizetype known = line.checkpoints.size();
        note(line, *laidOut, start, end);
        if (end == line.text.size() || line.checkpoints.size() == known)
            return true;
    }
}

// A window that shows the line from `from` to `to`, offsets from the line's
// start, starting from a known offset.
bool LineWindows::makeWindow(Line& line, const QTextBlock& block, qint64 from, qint64 to) const
{
    if (!reach(line, block, from))
        return false;
    for (int index = lastBefore(line, from); index >= 0; --index) {
        const Checkpoint start = line.checkpoints.at(index);
        qint64 wanted = qint64(start.position) + charsFor(to - start.x);
        for (;;) {
            const int end = scriptEnd(line, start.position,
                boundaryFrom(line, int(qMin<qint64>(wanted, line.text.size()))));
            if (end < 0 || !exact(line, start, end))
                break;
            std::unique_ptr<QTextLayout> window = layOut(line, block, start, end);
            if (!window)
                return false;
            note(line, *window, start, end);
            const qint64 right = start.x + toFixed(window->lineAt(0).naturalTextWidth());
            if (right >= to || end == line.text.size()) {
                line.window = std::move(window);
                line.start = start.position;
                line.end = end;
                line.left = start.x;
                line.right = right;
                return true;
            }
            wanted = start.position + 2 * (end - start.position);
        }
    }
    return false;
}

// A document that was edited has other blocks, and one with another font
// or other options other lines.
void LineWindows::forgetIfChanged()
{
    const QTextOption now = document->defaultTextOption();
    if (document->revision() == revision && document->defaultFont() == font
        && now.tabStopDistance() == option.tabStopDistance() && now.flags() == option.flags()
        && now.alignment() == option.alignment() && now.textDirection() == option.textDirection()
        && now.wrapMode() == option.wrapMode())
        return;
    revision = document->revision();
    font = document->defaultFont();
    averageWidth = qMax<qreal>(1, QFontMetricsF(font).averageCharWidth());
    option = now;
    lines.clear();
    longBlocks.clear();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (isLong(block))
            longBlocks.append(block.blockNumber());
    }
    allFound = false;
}

// The line of `block`, read and checked; none if it is not drawn from
// windows.
LineWindows::Line* LineWindows::ready(const QTextBlock& block)
{
    forgetIfChanged();
    if (!suits(block))
        return nullptr;
    Line& line = lines[block.blockNumber()];
    const QTextLayout* whole = block.layout();
    // Other formats make other runs: what was found no longer holds.
    if (line.checkpoints.isEmpty() || line.formats != whole->formats()) {
        line.formats = whole->formats();
        line.checkpoints = { { 0, 0 } };
        line.window.reset();
        forgetText(line);
        line.refused = false;
        line.complete = false;
        allFound = false;
    }
    if (line.refused)
        return nullptr;
    if (line.text.isNull()) {
        learn(line, block);
        line.refused = !isLatin1(line.text) || !onlyColors(line.formats)
            || (!line.tabs.isEmpty() && line.tabStop == 0);
        if (line.refused) {
            forgetText(line);
            return nullptr;
        }
    }
    return &line;
}

bool LineWindows::prepare(const QTextBlock& block, const QRectF& clip)
{
    Line* found = ready(block);
    if (!found)
        return false;
    Line& line = *found;
    const QTextLayout* whole = block.layout();
    const qreal origin = whole->position().x() + whole->lineAt(0).x();
    const qreal margin = overhang(document->defaultFont());
    const qint64 from = toFixed(clip.left() - origin - margin);
    const qint64 to = toFixed(clip.right() - origin + margin);
    if (line.window && (line.start == 0 || line.left <= from)
        && (line.end == line.text.size() || line.right >= to))
        return true;
    line.window.reset();
    if (makeWindow(line, block, toFixed(clip.left() - origin - reserve),
            toFixed(clip.right() - origin + reserve)))
        return true;
    line.refused = true;
    return false;
}

// Selections go to the window so that the choices the layout makes on the
// whole line, where a selection starts and ends within it or covers its
// line break, come out the same.
void LineWindows::draw(QPainter* painter, const QTextBlock& block,
    const QList<QTextLayout::FormatRange>& selections, const QRectF& clip) const
{
    const auto found = lines.find(block.blockNumber());
    if (found == lines.end() || !found->second.window)
        return;
    const Line& line = found->second;
    const QTextLayout* whole = block.layout();
    const QTextLine wholeLine = whole->lineAt(0);
    QTextLine windowLine = line.window->lineAt(0);
    windowLine.setPosition(QPointF(wholeLine.x() + toReal(line.left), wholeLine.y()));
    line.window->setPosition(whole->position());

    const int length = int(line.text.size());
    const int size = line.end - line.start;
    const bool toTheEnd = line.end == length;
    QList<QTextLayout::FormatRange> shown;
    for (const QTextLayout::FormatRange& selection : selections) {
        const int start = selection.start;
        const int end = selection.start + selection.length;
        if (end <= line.start || start > line.end || (start == line.end && !toTheEnd))
            continue;
        QTextLayout::FormatRange range = selection;
        range.start = start >= line.start ? start - line.start : (start < 0 ? -1 : 0);
        int stop;
        if (end <= line.end)
            stop = end - line.start;
        else if (toTheEnd)
            stop = end - line.start;
        else
            stop = end > length ? size + 1 : size;
        range.length = stop - range.start;
        shown.append(range);
    }
    line.window->draw(painter, QPointF(), shown, clip);
}

void LineWindows::forgetText(Line& line)
{
    line.text = QString();
    line.boundaries.clear();
    line.tabs.clear();
}

void LineWindows::keep(int first, int last)
{
    shownFirst = first;
    shownLast = last;
    for (auto& [number, line] : lines) {
        if (number >= first && number <= last)
            continue;
        line.window.reset();
        forgetText(line);
    }
}

bool LineWindows::findAhead(int from, const QDeadlineTimer& deadline)
{
    forgetIfChanged();
    if (allFound)
        return false;
    const qsizetype count = longBlocks.size();
    const qsizetype first
        = std::lower_bound(longBlocks.cbegin(), longBlocks.cend(), from) - longBlocks.cbegin();
    for (qsizetype k = 0; k < count; ++k) {
        const int number = longBlocks.at((first + k) % count);
        const QTextBlock block = document->findBlockByNumber(number);
        Line* line = ready(block);
        if (!line || line->complete)
            continue;
        // All of the line in one go, from its start if need be.
        if (!reach(*line, block, std::numeric_limits<qint64>::max()))
            line->refused = true;
        line->complete = true;
        if (number < shownFirst || number > shownLast)
            forgetText(*line);
        if (deadline.hasExpired())
            return true;
    }
    allFound = true;
    return false;
}
