#include "app/components/common/section_card.h"

#include <QLabel>
#include <gtest/gtest.h>

#include "app/components/common/cached_height_label.h"

namespace qrd {
namespace {

const QString kSubtitle =
    QStringLiteral("BCM against the plan (dashed) and the same days last week (dotted), day by day across the period.");

// The card's texts are asked their height for each width a layout pass
// tries: each answers Qt's own label's height and lays its text out once a
// width, and a new text is measured again.
TEST(SectionCard, ItsTextsAnswerTheirHeightOnceAWidth) {
    SectionCard card(QStringLiteral("Production"), {new KeyValueRow(QStringLiteral("Site"), kSubtitle)}, kSubtitle);
    const QList<const char*> keys = {"panelHeader.title", "panelHeader.subtitle", "keyValue.value"};
    for (const char* key : keys) {
        auto* label = qobject_cast<CachedHeightLabel*>(card.findChild<QLabel*>(key));
        ASSERT_NE(label, nullptr) << key;
        label->setWordWrap(true);
        QLabel plain(label->text());
        plain.setFont(label->font());
        plain.setWordWrap(true);
        for (int width : {90, 240, 600, 240, 90}) EXPECT_EQ(label->heightForWidth(width), plain.heightForWidth(width)) << key << " at " << width;
        EXPECT_EQ(label->layouts(), 3) << key;
        label->setText(label->text() + QStringLiteral(" More."));
        plain.setText(label->text());
        EXPECT_EQ(label->heightForWidth(90), plain.heightForWidth(90)) << key;
        EXPECT_EQ(label->layouts(), 4) << key;
    }
}

}  // namespace
}  // namespace qrd
