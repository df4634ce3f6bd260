/*
 * Gives the release note widget a heading, a bullet and a plain line, and checks the text and font
 * of the label made for each.
 */
#include "app/components/common/release_note_body.h"

#include <gtest/gtest.h>

#include "app/theme/app_theme.h"

namespace qrd {
namespace {

TEST(ReleaseNoteBody, DrawsHeadingsInTheirTitleStylesAndBoldPieces) {
    ReleaseNoteBody body(QStringLiteral("## Faster capture\n\n- **Loads** <save> at once\nPlain words."));
    AppTheme::applyTo(&body, Brightness::light);
    ASSERT_EQ(body.labels().size(), 3);
    // The expected sizes are read from the theme the widget itself resolves, so the checks hold
    // whatever sizes that theme sets.
    const TextTheme tt = AppThemeContext::of(&body).textTheme;
    EXPECT_EQ(body.labels()[0]->text(), QStringLiteral("Faster capture"));
    EXPECT_EQ(body.labels()[0]->font().pointSizeF(), tt.titleMedium.font().pointSizeF());
    // The bold marks turn into a span, while the angle brackets of the note are escaped; otherwise
    // the rich text label would take them for a tag and not show the word.
    EXPECT_EQ(body.labels()[1]->text(),
              QStringLiteral("<span style=\"font-weight:700\">Loads</span> &lt;save&gt; at once"));
    EXPECT_EQ(body.labels()[1]->textFormat(), Qt::RichText);
    EXPECT_EQ(body.labels()[2]->text(), QStringLiteral("Plain words."));
    EXPECT_EQ(body.labels()[2]->font().pointSizeF(), tt.bodyMedium.font().pointSizeF());
}

}  // namespace
}  // namespace qrd
