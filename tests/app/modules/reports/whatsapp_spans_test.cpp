// The message text cut into runs as the messaging group will draw it: each
// case of the marks as a text and its runs, the two helpers, and the runs
// put into a text document as plain text with formats only.
#include "app/modules/reports/whatsapp_spans.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace qrd {
namespace {

using namespace whatsapp_spans::detail;

// The base style: a figure style with a colour of its own, so that each run
// is seen to carry every property over.
const TextStyle kBase{500, 13, 20, 0.2, true, QColor(0x33, 0x44, 0x55)};

// A run written as "p:text" (plain), "b:text" (bold), "i:text" (italic) or
// "s:text" (struck through).
QString written(const TextRun& r) {
    // A copy on which the one recognised difference is undone below, so that whatever still
    // differs from kBase can be detected at the end.
    TextStyle plain = r.style;
    QString kind = QStringLiteral("p");
    // Weight is tested first, so a run that was both bold and italic would be written as bold with
    // its italic left over, and come out as "b?:". The test against kBase.weight keeps plain runs
    // from reading as bold if the base were ever 700.
    if (r.style.weight == 700 && kBase.weight != 700) {
        kind = QStringLiteral("b");
        plain.weight = kBase.weight;
    } else if (r.style.italic) {
        kind = QStringLiteral("i");
        plain.italic = false;
    } else if (r.style.lineThrough) {
        kind = QStringLiteral("s");
        plain.lineThrough = false;
    }
    // No expected run in the table holds a "?", so a run that lost the base's colour or tabular
    // figures fails its case even when its text and kind are right.
    if (!(plain == kBase)) kind += QStringLiteral("?");  // anything else changed
    return kind + u':' + r.text;
}

// Cuts the text over kBase and writes the runs in order, so a case can be compared as a list of
// short strings. An empty text gives an empty list.
QStringList runsOf(const QString& text) {
    QStringList out;
    for (const TextRun& r : whatsAppSpans(text, kBase)) out << written(r);
    return out;
}

// The cases fix how marks pair. In "**word**" the first asterisk has nothing between it and the
// next, so it stays plain; the second pairs with the one after "word", and the last is left over.
// In "*open\nclose* and *more" the first finds no partner before the line feed, which leaves the
// asterisk after "close" free to open a bold run that ends before "more". Marks inside a run stay
// as text, so runs do not nest.
TEST(WhatsAppSpans, EachCaseOfTheMarksGivesItsRuns) {
    const struct {
        const char* what;
        QString text;
        QStringList runs;
    } cases[] = {
        {"an empty text", QString(), {}},
        {"no mark", QStringLiteral("Loads 120 at 09:00"), {"p:Loads 120 at 09:00"}},
        {"a bold word", QStringLiteral("Hour *09:00* done"), {"p:Hour ", "b:09:00", "p: done"}},
        {"a struck word", QStringLiteral("~EX01~ stood"), {"s:EX01", "p: stood"}},
        {"an italic word", QStringLiteral("note _late_"), {"p:note ", "i:late"}},
        {"two asterisks side by side", QStringLiteral("a ** b"), {"p:a ** b"}},
        {"a word in doubled asterisks", QStringLiteral("**word**"), {"p:*", "b:word", "p:*"}},
        {"underscores inside a bold run", QStringLiteral("*bold _x_ y*"), {"b:bold _x_ y"}},
        {"an italic run over an asterisk, the second one alone", QStringLiteral("_x *y_ z* w"),
         {"i:x *y", "p: z* w"}},
        {"an italic run over an asterisk, the second one closed later", QStringLiteral("_x *y_ z* w *v"),
         {"i:x *y", "p: z", "b: w ", "p:v"}},
        {"a partner on a later line", QStringLiteral("*open\nclose* and more"), {"p:*open\nclose* and more"}},
        {"a partner on a later line closed by the next on its own line", QStringLiteral("*open\nclose* and *more"),
         {"p:*open\nclose", "b: and ", "p:more"}},
        {"a name of three words", QStringLiteral("Sipho_van_Wyk"), {"p:Sipho", "i:van", "p:Wyk"}},
        {"a written multiplication", QStringLiteral("3 * 4 * 5"), {"p:3 ", "b: 4 ", "p: 5"}},
        {"an opening mark without a partner", QStringLiteral("*lonely and _fine_"), {"p:*lonely and ", "i:fine"}},
        {"the backtick is plain", QStringLiteral("`code` and ` alone"), {"p:`code` and ` alone"}},
        {"a mark alone", QStringLiteral("*"), {"p:*"}},
        {"marks at both ends of the text", QStringLiteral("~a~*b*"), {"s:a", "b:b"}},
        {"\\r\\n line endings", QStringLiteral("*Hourly*\r\nLoads _12_\r\n"),
         {"b:Hourly", "p:\r\nLoads ", "i:12", "p:\r\n"}},
        {"a carriage return is no line end", QStringLiteral("*a\rb*"), {"b:a\rb"}},
        {"an emoji beside a mark", QStringLiteral("\U0001F534*EX01*\U0001F7E1"),
         {"p:\U0001F534", "b:EX01", "p:\U0001F7E1"}},
        {"an emoji inside a mark", QStringLiteral("*\u270D\U0001F69C*"), {"b:\u270D\U0001F69C"}},
        {"an emoji before a mark that stays plain", QStringLiteral("\U0001F534* 3"), {"p:\U0001F534* 3"}},
    };
    // Joining with a separator makes the run boundaries part of the comparison: the same
    // characters cut at another place fail, and the failure prints the whole list.
    for (const auto& k : cases)
        EXPECT_EQ(runsOf(k.text).join(QStringLiteral(" | ")).toStdString(), k.runs.join(QStringLiteral(" | ")).toStdString())
            << k.what;
}

// Near the end of the text, the first of the two asterisks stays plain, and the second pairs with
// the one before the line feed around the emoji. That is why one asterisk survives in the joined
// text, and why the "*x*" on the next line still closes by itself.
TEST(WhatsAppSpans, ARunHoldsAtLeastOneCharacterAndTheRunsGiveTheTextLessItsMarks) {
    const QString text = QStringLiteral("*NPIT* 09:00 \u2014 _EX01_ 412 BCM ~stood~ ** \U0001F534 *\n*x*");
    const QList<TextRun> runs = whatsAppSpans(text, kBase);
    QString joined;
    for (const TextRun& r : runs) {
        EXPECT_FALSE(r.text.isEmpty());
        joined += r.text;
    }
    EXPECT_EQ(joined, QStringLiteral("NPIT 09:00 \u2014 EX01 412 BCM stood * \U0001F534 \nx"));
    // Plain stretches must be merged into one run. Two marked runs may touch, as in "~a~*b*", so a
    // pair fails only when both styles equal the base. Starting at 1 keeps i - 1 in range.
    for (qsizetype i = 1; i < runs.size(); ++i)
        EXPECT_FALSE(runs[i - 1].style == kBase && runs[i].style == kBase) << "two plain runs side by side at " << i;
}

TEST(WhatsAppSpans, EachMarkGivesItsStyleAndKeepsTheRest) {
    // The helper returns an optional, so each result is asserted before it is dereferenced.
    const auto bold = _styleFor(QStringLiteral("*"), kBase);
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->weight, 700);
    EXPECT_FALSE(bold->italic || bold->lineThrough);
    const auto italic = _styleFor(QStringLiteral("_"), kBase);
    ASSERT_TRUE(italic);
    EXPECT_TRUE(italic->italic);
    EXPECT_EQ(italic->weight, kBase.weight);
    const auto struck = _styleFor(QStringLiteral("~"), kBase);
    ASSERT_TRUE(struck);
    EXPECT_TRUE(struck->lineThrough);
    // Properties no mark may touch. Weight, italic and line-through are left out because they are
    // what the marks change.
    for (const auto& s : {*bold, *italic, *struck}) {
        EXPECT_EQ(s.size, kBase.size);
        EXPECT_EQ(s.lineHeight, kBase.lineHeight);
        EXPECT_EQ(s.letterSpacing, kBase.letterSpacing);
        EXPECT_EQ(s.tabular, kBase.tabular);
        EXPECT_EQ(s.color, kBase.color);
    }
    // A style comes back for a single mark character alone: the empty string and the doubled
    // asterisk give none, and neither does the backtick.
    for (const char* other : {"`", "a", "", "**", " ", "#"})
        EXPECT_FALSE(_styleFor(QString::fromUtf8(other), kBase)) << other;

    const struct {
        QString text;
        // Index of the opening mark; the search looks for the same character after it.
        qsizetype open;
        // Index of the partner, or nullopt when the mark has to stay plain.
        std::optional<qsizetype> close;
    } closings[] = {
        {QStringLiteral("*ab*"), 0, 3},           {QStringLiteral("**"), 0, std::nullopt},
        {QStringLiteral("*a\n*"), 0, std::nullopt}, {QStringLiteral("*a\r*"), 0, 3},
        {QStringLiteral("*a"), 0, std::nullopt},  {QStringLiteral("_a*b_"), 0, 4},
        {QStringLiteral("_a*b_"), 2, std::nullopt}, {QStringLiteral("*a*b*"), 2, 4},
        {QStringLiteral("*a"), 5, std::nullopt},
    };
    // In "_a*b_" the underscore at 0 passes over the asterisk and closes at 4, while the asterisk
    // at 2 finds no second asterisk. A line feed ends the search and a carriage return does not.
    // An open index past the end, 5 in a text of two characters, gives nullopt.
    for (const auto& k : closings)
        EXPECT_EQ(_closingIndex(k.text, k.open), k.close) << k.text.toStdString() << " at " << k.open;
}

TEST(WhatsAppSpans, TheFontHonoursItalicAndLineThrough) {
    TextStyle s = kBase;
    EXPECT_FALSE(s.font().italic());
    EXPECT_FALSE(s.font().strikeOut());
    s.italic = true;
    EXPECT_TRUE(s.font().italic());
    s.lineThrough = true;
    EXPECT_TRUE(s.font().strikeOut());
    EXPECT_FALSE(TextStyle{}.italic || TextStyle{}.lineThrough) << "off by default";
}

// ---- into a document -----------------------------------------------------------

struct Fragment {
    QString text;
    QTextCharFormat format;
};

// Walks the blocks in order and lists their fragments, the stretches of one character format. A
// fragment does not cross a block, and an empty block adds none.
QList<Fragment> fragmentsOf(const QTextDocument& doc) {
    QList<Fragment> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) out.append({it.fragment().text(), it.fragment().charFormat()});
    return out;
}

TEST(WhatsAppSpansDocument, RunsGoInAsPlainTextWithTheirFormatsAndNoColour) {
    QTextDocument doc;
    // A stop description, as typed, inside the message.
    const QString typed = QStringLiteral("<b>Hose</b> <img src=\"/etc/hosts\"> &amp; <a href=\"x\">y</a>");
    // The typed text holds none of the three marks, so the underscores put round it enclose it
    // whole as one italic run.
    const QString text = QStringLiteral("*EX01* ~stood~ _") + typed + QStringLiteral("_\nNext *line* \U0001F534");
    whatsapp_spans::intoDocument(whatsAppSpans(text, kBase), doc);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("EX01 stood ") + typed + QStringLiteral("\nNext line \U0001F534"));
    EXPECT_EQ(doc.blockCount(), 2);
    const QList<Fragment> parts = fragmentsOf(doc);
    // In order: "EX01", a space, "stood", a space, the typed text, "Next ", "line", and the space
    // with the emoji. The line feed itself becomes the break between the two blocks. This must be
    // an ASSERT, as the indexes below rely on the size.
    ASSERT_EQ(parts.size(), 8) << "one fragment a run, the line feed's run cut in two";
    EXPECT_EQ(parts[0].text, QStringLiteral("EX01"));
    EXPECT_EQ(parts[0].format.fontWeight(), 700);
    EXPECT_EQ(parts[2].text, QStringLiteral("stood"));
    EXPECT_TRUE(parts[2].format.fontStrikeOut());
    EXPECT_EQ(parts[4].text, typed) << "the markup is text, every character as typed";
    EXPECT_TRUE(parts[4].format.fontItalic());
    EXPECT_EQ(parts[1].format.fontWeight(), kBase.weight);
    EXPECT_FALSE(parts[1].format.fontItalic() || parts[1].format.fontStrikeOut());
    for (const Fragment& f : parts) {
        EXPECT_FALSE(f.format.isImageFormat()) << f.text.toStdString();
        EXPECT_FALSE(f.format.isAnchor()) << f.text.toStdString();
        // kBase has a colour of its own, so this shows that it is dropped on the way into the
        // document.
        EXPECT_FALSE(f.format.hasProperty(QTextFormat::ForegroundBrush)) << "the colour is the view's";
        EXPECT_EQ(f.format.font().families().value(0), kInterTabularFamily) << "the base's figures";
        // Pixels to points at 96 to the inch: 13 * 72 / 96 = 9.75.
        EXPECT_DOUBLE_EQ(f.format.fontPointSize(), kBase.size * 72.0 / 96.0);
    }
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // The line height belongs to the block's format, not the characters', so it is checked on
        // both paragraphs, including the one begun by the line feed.
        EXPECT_EQ(b.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
        EXPECT_DOUBLE_EQ(b.blockFormat().lineHeight(), kBase.lineHeight);
    }
}

TEST(WhatsAppSpansDocument, WindowsLineEndingsMakeTheSameParagraphsAndAgainReplacesAll) {
    QTextDocument unix, windows;
    whatsapp_spans::intoDocument(whatsAppSpans(QStringLiteral("*Hourly*\nLoads _12_\n\nEnd"), kBase), unix);
    whatsapp_spans::intoDocument(whatsAppSpans(QStringLiteral("*Hourly*\r\nLoads _12_\r\n\r\nEnd"), kBase), windows);
    EXPECT_EQ(windows.toPlainText(), unix.toPlainText());
    // "Hourly", "Loads 12", the empty line and "End".
    EXPECT_EQ(windows.blockCount(), 4);
    EXPECT_FALSE(windows.toPlainText().contains(u'\r'));
    // A closing mark right before the carriage return.
    QTextDocument edge;
    // The bold run takes "a" with the carriage return, and the line feed starts the next, plain
    // run. The pair is thus split over two runs, and a carriage return treated as a break of its
    // own would give a third block.
    whatsapp_spans::intoDocument(whatsAppSpans(QStringLiteral("*a\r*\nb"), kBase), edge);
    EXPECT_EQ(edge.blockCount(), 2);

    // The document still holds the four paragraphs from above, so the text can match only if the
    // old content is replaced, not added to.
    whatsapp_spans::intoDocument(whatsAppSpans(QStringLiteral("again"), kBase), windows);
    EXPECT_EQ(windows.toPlainText(), QStringLiteral("again"));
    // An empty list of runs clears the document as well.
    whatsapp_spans::intoDocument({}, windows);
    EXPECT_TRUE(windows.isEmpty());
}

}  // namespace
}  // namespace qrd
