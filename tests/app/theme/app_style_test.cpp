/*
 * Checks the theme's widget style at two levels: the rules that turn a described widget into a
 * face, and real widgets drawn and measured under that style. The first test calls style::faceOf
 * directly with a Subject and a mask of states, so it needs no widget. The others build small
 * trees, set dynamic properties such as "variant" and "card", let events run, and then read sizes,
 * fonts or grabbed pixels. Two of them also hang an event filter on the application to count font
 * changes or restyling, and take it off again at the end. Expected colours come from
 * AppTheme::shared, so a changed token needs no change here, while sizes written as numbers do.
 */
#include "app/theme/app_style.h"

#include <QApplication>
#include <QFrame>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

#include "app/theme/app_theme.h"
#include "app/theme/button_colours.h"
#include "app/theme/painting.h"
#include "app/theme/style_rules.h"
#include "support/artefacts.h"

namespace qrd {
namespace {

using style::Face;
using style::Kind;
using style::Subject;

// Fills a Subject from Latin-1 literals so that a case names just the parts it cares about.
// Anything not listed here, such as sheetAction, keeps its default and has to be set on the
// result.
Subject subject(Kind kind, const char* variant = "", const char* role = "", const char* ink = "", bool error = false) {
    Subject s;
    s.kind = kind;
    s.variant = QString::fromLatin1(variant);
    s.role = QString::fromLatin1(role);
    s.ink = QString::fromLatin1(ink);
    s.error = error;
    return s;
}

// The faces the rules give, state by state: the more particular rule, then
// the later one, wins.
TEST(StyleRules, EachVariantRoleAndStateTakesItsFace) {
    const AppThemeData& t = AppTheme::shared(Brightness::light);
    const ColorScheme& s = t.scheme;
    using style::checked, style::disabled, style::focused, style::hovered, style::pressed;
    // One row of the table: state is an or-ed mask, 0 for a widget at rest. The checks capture t
    // and s by reference, so they must run inside this test.
    struct Case {
        const char* name;
        Subject who;
        unsigned state;
        std::function<void(const Face&)> check;
    };
    const Case cases[] = {
        {"filled", subject(Kind::pushButton), 0,
         [&](const Face& f) {
             EXPECT_EQ(f.background, s.primary);
             EXPECT_EQ(f.color, s.onPrimary);
             EXPECT_EQ(f.border, 0);
             EXPECT_EQ(f.radius, t.metrics.buttonRadius);
             EXPECT_EQ(f.minHeight, 44);
             // Content of 10 by 10 with 16 of padding on either side is 42 wide, below 64, and 10
             // is below 44, so both measures come from the least size and not from the content.
             EXPECT_EQ(f.boxSize(f.adjusted(QSize(10, 10))), QSize(64, 44)) << "the least size of a button";
             EXPECT_EQ(f.padding, QMargins(16, 0, 16, 0));
             // The font is optional, so it is tested before it is dereferenced. ASSERT leaves just
             // this lambda, and the loop goes on to the next case.
             ASSERT_TRUE(f.font);
             EXPECT_EQ(f.font->weight, 700);
             EXPECT_EQ(f.font->size, 13.5);
         }},
        {"filled hovered", subject(Kind::pushButton), hovered,
         [&](const Face& f) { EXPECT_EQ(f.background, s.primary.lighter(120)); }},
        {"filled pressed while hovered", subject(Kind::pushButton), hovered | pressed,
         [&](const Face& f) { EXPECT_EQ(f.background, s.primary.lighter(135)); }},
        {"filled disabled", subject(Kind::pushButton), disabled,
         [&](const Face& f) {
             EXPECT_EQ(f.background, AppTheme::disabledFill(t));
             EXPECT_EQ(f.color, AppTheme::disabledContent(t));
         }},
        {"outlined", subject(Kind::pushButton, "outlined"), 0,
         [&](const Face& f) {
             // Only the alpha is compared, since the other channels of a fully transparent colour
             // draw nothing.
             EXPECT_EQ(f.background.alpha(), 0);
             EXPECT_EQ(f.color, s.onSurface);
             EXPECT_EQ(f.border, 1);
             EXPECT_EQ(f.borderColor, s.outline);
             // Height alone is checked here; content 10 high has to be raised to the outlined
             // button's own least height, which differs from the filled one's.
             EXPECT_EQ(f.boxSize(f.adjusted(QSize(10, 10))).height(), t.metrics.outlinedButtonMin.height());
         }},
        {"outlined disabled keeps no fill", subject(Kind::pushButton, "outlined"), disabled,
         [&](const Face& f) {
             EXPECT_EQ(f.background.alpha(), 0);
             EXPECT_EQ(f.color, AppTheme::disabledContent(t));
             // The border stays when the button is disabled but moves to the weaker outline
             // colour, while the fill must not turn into the disabled fill of a filled button.
             EXPECT_EQ(f.borderColor, s.outlineVariant);
         }},
        {"text", subject(Kind::pushButton, "text"), hovered,
         [&](const Face& f) {
             EXPECT_EQ(f.background, t.hover);
             EXPECT_EQ(f.padding, QMargins(10, 6, 10, 6));
             // With no content only the padding is left: 10 + 10 wide and 6 + 6 high. A text
             // button therefore doesn't inherit the 64 by 44 of the filled one.
             EXPECT_EQ(f.boxSize(f.adjusted(QSize(0, 0))), QSize(20, 12));
         }},
        {"danger ignores the pointer", subject(Kind::pushButton, "danger"), hovered | pressed,
         [&](const Face& f) { EXPECT_EQ(f.background, t.colors.danger); }},
        {"danger disabled", subject(Kind::pushButton, "danger"), disabled,
         [&](const Face& f) { EXPECT_EQ(f.background, AppTheme::disabledFill(t)); }},
        {"tonal", subject(Kind::pushButton, "tonal"), 0,
         [&](const Face& f) {
             EXPECT_EQ(f.background, s.secondaryContainer);
             EXPECT_EQ(f.color, s.onSecondaryContainer);
         }},
        {"quiet pressed", subject(Kind::pushButton, "quiet"), pressed,
         [&](const Face& f) {
             EXPECT_EQ(f.background, s.surfaceContainerHighest);
             EXPECT_EQ(f.border, 1);
         }},
        {"quiet disabled", subject(Kind::pushButton, "quiet"), disabled,
         [&](const Face& f) { EXPECT_EQ(f.color, t.colors.faint); }},
        {"an inked text button", subject(Kind::pushButton, "text", "", "danger"), 0,
         [&](const Face& f) { EXPECT_EQ(f.color, t.colors.danger); }},
        {"an inked button disabled", subject(Kind::pushButton, "text", "", "danger"), disabled,
         [&](const Face& f) { EXPECT_EQ(f.color, AppTheme::disabledContent(t)); }},
        {"the back link", subject(Kind::pushButton, "", "authBackLink"), hovered,
         [&](const Face& f) {
             // The role has a padding and a radius of its own, while its hover fill is the token
             // that the text variant uses too.
             EXPECT_EQ(f.padding, QMargins(8, 0, 8, 0));
             EXPECT_EQ(f.background, t.hover);
             EXPECT_EQ(f.radius, 8);
             EXPECT_EQ(f.color, s.onSurfaceVariant);
         }},
        {"a ticked chip under the keyboard", subject(Kind::pushButton, "", "logsheetChip"), checked | focused,
         [&](const Face& f) {
             // Both bits are set at once, and neither may hide the other: the face needs the
             // container fill as well as the 2 pixel border in primary.
             EXPECT_EQ(f.background, s.secondaryContainer);
             EXPECT_EQ(f.border, 2);
             EXPECT_EQ(f.borderColor, s.primary);
         }},
        {"a list's choice", subject(Kind::pushButton, "", "logsheetOption"), 0,
         [&](const Face& f) {
             // A bit test and not an equality, so a vertical alignment flag beside AlignLeft
             // doesn't matter.
             EXPECT_TRUE(f.textAlign & Qt::AlignLeft);
             EXPECT_EQ(f.maxHeight, 44);
         }},
        {"an input under the keyboard", subject(Kind::lineEdit), focused,
         [&](const Face& f) {
             EXPECT_EQ(f.borderColor, s.onSurface);
             // Focus must leave the padding as it is in the numbers here, or the text would shift
             // when the keyboard arrives.
             EXPECT_EQ(f.padding, QMargins(13, 12, 13, 12));
             EXPECT_EQ(f.background, s.surfaceContainerLowest);
         }},
        {"an input in error stays red under the keyboard", subject(Kind::lineEdit, "", "", "", true), focused,
         [&](const Face& f) { EXPECT_EQ(f.borderColor, t.colors.danger); }},
        {"an editor inside a field", subject(Kind::plainTextEdit, "", "bareEditor"), focused,
         [&](const Face& f) {
             // The role takes the border and padding away even while focused; a focus rule for
             // inputs that won here would draw a second frame inside the field's.
             EXPECT_EQ(f.border, 0);
             EXPECT_EQ(f.padding, QMargins());
         }},
        {"a wrong digit box", subject(Kind::lineEdit, "", "otpBoxError"), 0,
         [&](const Face& f) {
             EXPECT_EQ(f.color, t.colors.danger);
             EXPECT_EQ(f.borderColor, t.colors.danger);
         }},
        {"an inked input", subject(Kind::lineEdit, "", "otpBox", "info"), 0,
         [&](const Face& f) { EXPECT_EQ(f.color, t.colors.info); }},
        {"the drawer's current entry", subject(Kind::toolButton, "", "drawerNavCurrent"), 0,
         [&](const Face& f) {
             EXPECT_EQ(f.background, s.primaryContainer);
             // Edged is asked for together with the radius here, whereas the padded tool button
             // below is boxed but not edged: its sizes are ruled and its drawing is left to
             // Fusion.
             EXPECT_TRUE(f.edged);
             EXPECT_EQ(f.radius, 22);
         }},
        {"a padded tool button keeps Fusion's face", subject(Kind::toolButton, "", "downtimeIcon"), 0,
         [&](const Face& f) {
             EXPECT_TRUE(f.boxed);
             EXPECT_FALSE(f.edged);
         }},
        {"a plain tool button is Fusion's", subject(Kind::toolButton), 0, [&](const Face& f) { EXPECT_FALSE(f.ruled); }},
    };
    for (const Case& c : cases) {
        // The cases share their check lines in one test, so the name in the trace is what tells
        // which row failed.
        SCOPED_TRACE(c.name);
        c.check(style::faceOf(c.who, c.state, t));
    }
    // sheetAction is no parameter of subject(), so it is set by hand. The same push button then
    // goes from a least height of 44 to 56.
    Subject sheet = subject(Kind::pushButton);
    sheet.sheetAction = true;
    EXPECT_EQ(style::faceOf(sheet, 0, t).minHeight, 56) << "a sheet's action is a thumb's target";
}

// The sizes the faces give widgets, as the screens' layouts were built
// for: least sizes over what the code set, paddings and borders in the
// hints.
TEST(AppStyle, ButtonsInputsCardsAndRulesTakeTheSizesOfTheirFaces) {
    // The root lives on the stack and owns the widgets made below, so they go with it at the end
    // of the test.
    QWidget root;
    AppTheme::applyTo(&root, Brightness::light);
    auto* box = new QVBoxLayout(&root);
    auto* filled = new QPushButton(QStringLiteral("Save"), &root);
    auto* outlined = new QPushButton(QStringLiteral("Save"), &root);
    outlined->setProperty("variant", QStringLiteral("outlined"));
    auto* text = new QPushButton(QStringLiteral("Save"), &root);
    text->setProperty("variant", QStringLiteral("text"));
    auto* fixed = new QPushButton(QStringLiteral("+"), &root);
    // A fixed size sets the least and the greatest size to 32 by 32, which makes this the hard
    // case for a face that asks for 64 by 44.
    fixed->setFixedSize(32, 32);
    auto* edit = new QLineEdit(&root);
    auto* card = new QFrame(&root);
    card->setProperty("card", true);
    auto* rule = new QFrame(&root);
    rule->setProperty("divider", true);
    for (QWidget* w : std::initializer_list<QWidget*>{filled, outlined, text, fixed, edit, card, rule}) box->addWidget(w);
    root.show();
    // Showing and running the events polishes the widgets and settles the layout; sizes read
    // before that would not be the ones the face gives.
    QCoreApplication::processEvents();
    EXPECT_EQ(filled->minimumSize(), QSize(64, 44));
    EXPECT_EQ(filled->sizeHint().height(), 44);
    EXPECT_EQ(outlined->sizeHint().height(), 40);
    EXPECT_EQ(text->minimumSize(), QSize(20, 12));
    EXPECT_EQ(text->font().weight(), QFont::DemiBold) << "the variant's font over the widget's";
    EXPECT_EQ(fixed->size(), QSize(64, 44)) << "the least size wins over a fixed one";
    EXPECT_EQ(edit->sizeHint().height(), 44);
    // One pixel is taken off each side, so a card of 100 by 60 would leave 98 by 58 for its
    // contents.
    EXPECT_EQ(card->contentsRect(), card->rect().adjusted(1, 1, -1, -1)) << "inside the card's border";
    EXPECT_EQ(rule->height(), 1);
    // A variant changed later takes its face's sizes again.
    text->setProperty("variant", QString());
    // The repolish is asked for directly, so the new least size and weight can be read on the next
    // lines without running events.
    AppTheme::repolish(text);
    EXPECT_EQ(text->minimumSize(), QSize(64, 44));
    EXPECT_EQ(text->font().weight(), QFont::Bold);
}

// Under a page's text scale the face's font is scaled once: the scaler and
// the style agree on it, a font the code sets later gives way to the scaled
// face, and no change of font sets off another without end.
TEST(AppStyle, AButtonOnAScaledPageKeepsItsFaceScaledOnce) {
    QWidget root;
    AppTheme::applyTo(&root, Brightness::light);
    auto* box = new QVBoxLayout(&root);
    auto* plain = new QPushButton(QStringLiteral("Now"), &root);
    plain->setProperty("variant", QStringLiteral("text"));
    box->addWidget(plain);
    auto* page = new QWidget(&root);
    box->addWidget(page);
    auto* pageBox = new QVBoxLayout(page);
    auto* early = new QPushButton(QStringLiteral("Now"), page);  // there before the scale
    early->setProperty("variant", QStringLiteral("text"));
    pageBox->addWidget(early);
    // The scale is set between the two buttons on purpose: early has to be scaled where it stands,
    // and late has to pick the scale up on joining the page. plain and filled stay outside the
    // page as their unscaled partners.
    AppTheme::setTextScale(page, 1.2);
    auto* late = new QPushButton(QStringLiteral("Save"), page);  // put in after it
    pageBox->addWidget(late);
    auto* filled = new QPushButton(QStringLiteral("Save"), &root);
    box->addWidget(filled);

    // Counts font changes per object. It returns false so that each event still reaches its
    // widget; swallowing one would change the very behaviour being measured.
    struct Count final : QObject {
        QHash<QObject*, int> changes;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::FontChange) ++changes[o];
            return false;
        }
    } count;
    // Installed before the first show, so the changes made while the buttons are first polished
    // count towards the limit too.
    qApp->installEventFilter(&count);
    root.show();
    // Several rounds, because a font change may post further work; a style and a scaler that kept
    // correcting each other would push the count up here.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const auto expectScaled = [&](const char* what) {
        SCOPED_TRACE(what);
        // The filled face is 13.5 pixels, which is 10.125 points at 96 dpi. Scaled once by 1.2
        // that is 12.15, scaled twice 14.58, so a tolerance of 0.01 tells the two apart.
        EXPECT_NEAR(early->font().pointSizeF(), plain->font().pointSizeF() * 1.2, 0.01);
        EXPECT_EQ(early->font().weight(), plain->font().weight());
        EXPECT_NEAR(late->font().pointSizeF(), filled->font().pointSizeF() * 1.2, 0.01);
        EXPECT_EQ(late->font().weight(), filled->font().weight());
        for (QPushButton* b : {early, late}) EXPECT_LE(count.changes.value(b), 6) << "font changes of one button";
    };
    expectScaled("shown");
    const auto faceSize = [](const char* variant) {
        const Face f = style::faceOf(subject(Kind::pushButton, variant), 0, AppTheme::shared(Brightness::light));
        // Faces give sizes in pixels and QFont reports points, hence 72 / 96. A face without a
        // font gives 0, which no shown font matches, so the comparison fails instead of passing
        // quietly.
        return f.font ? f.font->size * 72.0 / 96.0 : 0.0;
    };
    EXPECT_NEAR(plain->font().pointSizeF(), faceSize("text"), 0.01) << "the page beside is not scaled";
    EXPECT_NEAR(filled->font().pointSizeF(), faceSize(""), 0.01);

    // Fonts the code sets later, on either button: the scaled face stays.
    count.changes.clear();
    // 30 points and Light are far from either face in size and weight, so a font that slipped
    // through would fail both comparisons.
    QFont big = early->font();
    big.setPointSizeF(30);
    big.setWeight(QFont::Light);
    early->setFont(big);
    late->setFont(big);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    expectScaled("a font set by the code");

    // A variant changed later: the new face, scaled once.
    count.changes.clear();
    // No repolish is called this time: the property change and the events after it have to be
    // enough. Without a variant the button is a filled one, so filled becomes its partner.
    early->setProperty("variant", QString());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_NEAR(early->font().pointSizeF(), filled->font().pointSizeF() * 1.2, 0.01);
    EXPECT_EQ(early->font().weight(), filled->font().weight());
    EXPECT_LE(count.changes.value(early), 6);
    qApp->removeEventFilter(&count);
}

// A change of theme is a palette and a repaint: no widget is polished or
// styled again, and what the style paints takes the new theme's tokens.
TEST(AppStyle, ASwitchOfThemeRestylesNothingAndPaintsTheNewTokens) {
    AppTheme::applyToApplication(Brightness::light);
    QWidget window;
    window.resize(320, 260);
    auto* box = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Save"), &window);
    auto* edit = new QLineEdit(QStringLiteral("12 480"), &window);
    auto* card = new QFrame(&window);
    card->setProperty("card", true);
    card->setMinimumHeight(60);
    box->addWidget(button);
    box->addWidget(edit);
    box->addWidget(card);
    window.show();
    // The first polish has to be over before the counter is installed, or it would be counted as
    // restyling.
    QCoreApplication::processEvents();

    struct Count final : QObject {
        int restyled = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::StyleChange || e->type() == QEvent::Polish) ++restyled;
            return false;
        }
    } count;
    qApp->installEventFilter(&count);
    // The test starts in light, so dark and then light are two real changes. The count is not
    // reset between them, so the second round also catches restyling set off by the first round's
    // grab.
    for (const Brightness b : {Brightness::dark, Brightness::light}) {
        SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
        AppTheme::applyToApplication(b);
        QCoreApplication::processEvents();
        EXPECT_EQ(count.restyled, 0);
        const AppThemeData& t = AppTheme::shared(b);
        const QImage shot = window.grab().toImage();
        // Three pixels below the top edge, at the middle of the width, lies in the fill: past the
        // edge, above the label and away from the rounded corners. Widget geometry serves as pixel
        // position, which needs a device pixel ratio of 1.
        EXPECT_EQ(shot.pixelColor(button->geometry().center().x(), button->geometry().top() + 3).rgb(), t.scheme.primary.rgb());
        EXPECT_EQ(shot.pixelColor(edit->geometry().center().x(), edit->geometry().top()).rgb(),
                  t.scheme.outlineVariant.rgb())
            << "the input's border";
        EXPECT_EQ(shot.pixelColor(card->geometry().center()).rgb(), t.scheme.surfaceContainer.rgb());
        // The point lies in the layout's margin, where no child covers the window's own
        // background.
        EXPECT_EQ(shot.pixelColor(2, 2).rgb(), t.scheme.surface.rgb());
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), AppTheme::buttonContent(t))
            << "the label colour code reads back";
        if (b == Brightness::dark) shot.save(test::artefactPath(QStringLiteral("theme_switch_style_dark.png")));
    }
    qApp->removeEventFilter(&count);
}

}  // namespace
}  // namespace qrd
