/*
 * Cuts a message into styled runs in one pass from left to right, and writes such runs into a text
 * document. The scan gathers ordinary characters until a mark finds its partner, then puts out the
 * gathered text, the enclosed text in its changed style, and goes on behind the closing mark.
 * Enclosed text is not scanned again, so other marks inside it stay as typed. The writer looks for
 * line ends itself, since a run may span several lines and a line several runs.
 */
#include "app/modules/reports/whatsapp_spans.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace qrd {

namespace whatsapp_spans::detail {

std::optional<TextStyle> _styleFor(const QString& mark, const TextStyle& base) {
    if (mark.size() != 1) return std::nullopt;
    TextStyle style = base;
    switch (mark.front().unicode()) {
        case u'*':
            style.weight = 700;
            return style;
        case u'_':
            style.italic = true;
            return style;
        case u'~':
            style.lineThrough = true;
            return style;
        default:
            return std::nullopt;
    }
}

std::optional<qsizetype> _closingIndex(const QString& text, qsizetype open) {
    if (open < 0 || open >= text.size()) return std::nullopt;
    const QChar mark = text.at(open);
    for (qsizetype j = open + 1; j < text.size(); ++j) {
        const QChar c = text.at(j);
        if (c == u'\n') return std::nullopt;
        if (c == mark) {
            // A pair that would enclose nothing closes nothing, and no later
            // mark of the line is looked for.
            if (j == open + 1) return std::nullopt;
            return j;
        }
    }
    return std::nullopt;
}

}  // namespace whatsapp_spans::detail

QList<TextRun> whatsAppSpans(const QString& text, const TextStyle& base) {
    using namespace whatsapp_spans::detail;
    QList<TextRun> runs;
    QString plain;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        const bool mark = c == u'*' || c == u'_' || c == u'~';
        const std::optional<TextStyle> style = mark ? _styleFor(QString(c), base) : std::nullopt;
        if (!style) {
            plain.append(c);
            ++i;
            continue;
        }
        const std::optional<qsizetype> close = _closingIndex(text, i);
        // Only this one mark becomes plain, and the next character may still open a pair: in
        // "**a*" the first mark fails on its neighbour, the second closes at 3 and gives the run
        // "a".
        if (!close) {
            plain.append(c);
            ++i;
            continue;
        }
        if (!plain.isEmpty()) {
            runs.append({plain, base});
            plain.clear();
        }
        // With "a*b*c" the pair stands at 1 and 3: mid(2, 1) takes "b" and the scan resumes at 4.
        runs.append({text.mid(i + 1, *close - i - 1), *style});
        i = *close + 1;
    }
    if (!plain.isEmpty()) runs.append({plain, base});
    return runs;
}

namespace whatsapp_spans {

void intoDocument(const QList<TextRun>& runs, QTextDocument& document) {
    document.clear();
    if (runs.isEmpty()) return;
    QTextBlockFormat block;
    // The first run's line height serves every paragraph, whatever the later runs carry.
    block.setLineHeight(runs.first().style.lineHeight, QTextBlockFormat::FixedHeight);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setBlockFormat(block);
    // The code unit after position `at` of run `r`, across the runs.
    const auto nextIs = [&runs](qsizetype r, qsizetype at, QChar wanted) {
        // Moving on to the next run sets `at` to -1, so that run's first character is compared:
        // "*a\r*\n" gives the runs "a\r" and "\n", and the carriage return is still dropped.
        for (; r < runs.size(); ++r, at = -1) {
            if (at + 1 < runs[r].text.size()) return runs[r].text.at(at + 1) == wanted;
        }
        return false;
    };
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const QString& text = runs[r].text;
        QTextCharFormat format;
        format.setFont(runs[r].style.font(), QTextCharFormat::FontPropertiesAll);
        QString piece;
        for (qsizetype k = 0; k < text.size(); ++k) {
            const QChar c = text.at(k);
            if (c == u'\r' && nextIs(r, k, u'\n')) continue;  // the line ending is the line feed's
            if (c == u'\n') {
                if (!piece.isEmpty()) cursor.insertText(piece, format);
                piece.clear();
                cursor.insertBlock(block, format);
                continue;
            }
            piece.append(c);
        }
        if (!piece.isEmpty()) cursor.insertText(piece, format);
    }
    cursor.endEditBlock();
}

}  // namespace whatsapp_spans

}  // namespace qrd
