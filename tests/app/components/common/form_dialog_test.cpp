/*
 * Opens a form dialog in a themed window at a narrow and a wide size and measures where its fields
 * end up. The dialog is built here with deliberately long texts, so that the layout is under
 * pressure at 400 pixels and has room at 900. After the posted layout work has run, the test
 * checks the dialog as a whole, then each field against the visible part of the scroll area, then
 * the date and the time against each other. A picture is taken at the end of each case.
 */
#include "app/components/common/form_dialog.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

#include "app/components/common/layout_builders.h"
#include "app/components/forms/app_date_field.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/app_time_field.h"
#include "app/components/forms/form_row.h"
#include "app/theme/app_theme.h"
#include "support/dialog_fit.h"
#include "support/themed_window.h"

namespace qrd {
namespace {

// A form as the stop dialogs build theirs: a long title, a date and a time
// side by side under a long label, a text field and a long explanation.
class StopLikeDialog final : public FormDialog {
public:
    explicit StopLikeDialog(QWidget* parent)
        : FormDialog(QStringLiteral("Correct the stop of the excavator at the north face of pit three"),
                     QStringLiteral("Log the stop"), parent) {
        const QDateTime at(QDate(2026, 3, 5), QTime(14, 35));
        date_ = new AppDateField({.label = QStringLiteral("Date"), .value = at});
        time_ = new AppTimeField({.label = QStringLiteral("Time"), .value = at, .pickerTitle = QStringLiteral("WHEN?")});
        auto* when = new QWidget;
        // The date and the time share the width 3 to 2 while they stand side by side. The top
        // alignment is what lets the wide case expect equal tops.
        when->setLayout(Row{Flex{date_, 3}, Flex{time_, 2}}.spacing(10).align(Qt::AlignTop).build());
        auto* what = new AppTextField({.label = QStringLiteral("What happened to the machine, in the words of the operator"),
                                       .controller = &what_});
        auto* note = new QLabel(QStringLiteral("The stop counts against the shift it started in, whichever shift "
                                               "records it, and the planned hours shrink by its length."));
        note->setWordWrap(true);
        // The theme is read from the parent, since the dialog is still under construction here and
        // has not been presented.
        const AppThemeData& t = AppThemeContext::of(parent);
        AppTheme::styleText(note, t.text.detail, t.scheme.onSurfaceVariant);
        auto* body = new QWidget;
        body->setLayout(Column{
            new FormRow(QStringLiteral("Stopped at, as the operator remembers it on the radio"), when),
            Spacing{14},
            what,
            Spacing{6},
            note,
        }.build());
        setBody(body, 420);
    }
    void submit() override { finishWith(true); }
    AppDateField* date() const { return date_; }
    AppTimeField* time() const { return time_; }

private:
    void answer(bool) override {}
    TextController what_;
    AppDateField* date_;
    AppTimeField* time_;
};

// Positions relative to a widget's own parent can't be compared across parents, so both fields are
// mapped to the window first.
QRect inWindow(const QWidget* w, const QWidget* window) { return {w->mapTo(window, QPoint(0, 0)), w->size()}; }

TEST(FormDialog, ADateAndTimeRowStacksInANarrowWindowAndStaysAcrossInAWideOne) {
    struct Case {
        int width;
        Brightness brightness;
        bool stacked;
        const char* shot;
    };
    for (const Case& c : {Case{400, Brightness::light, true, "form_dialog_400_light.png"},
                          Case{400, Brightness::dark, true, "form_dialog_400_dark.png"},
                          Case{900, Brightness::light, false, "form_dialog_900_light.png"}}) {
        SCOPED_TRACE(c.width);
        test::ThemedWindow w({c.width, 760}, c.brightness);
        auto* dialog = presentDialog(&w.window, new StopLikeDialog(&w.window), nullptr);
        // Qt posts layout requests as events, and handling one can post another, so a single pass
        // may leave the geometry unsettled.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        test::expectDialogWhole(&w.window, dialog);

        // The fields themselves, which the whole-dialog check does not look
        // at: inside the body as it shows, and as wide as they ask to be, so
        // that the date and the time show whole.
        const QWidget* port = dialog->scrollArea()->viewport();
        for (const QWidget* field : {static_cast<QWidget*>(dialog->date()), static_cast<QWidget*>(dialog->time())}) {
            const QRect at(field->mapTo(port, QPoint(0, 0)), field->size());
            EXPECT_GE(at.left(), 0);
            // QRect::right() is the last column inside the rectangle, not the one after it: in a
            // viewport 360 wide, a field may reach column 359.
            EXPECT_LE(at.right(), port->width() - 1) << "a field cut at the body's right edge";
            EXPECT_GE(field->width(), field->sizeHint().width()) << "a field that cuts its value short";
        }
        EXPECT_LE(dialog->scrollArea()->widget()->width(), port->width()) << "the body wider than it shows";
        // A body no taller than the viewport means that nothing has to be scrolled to.
        EXPECT_LE(dialog->scrollArea()->widget()->height(), port->height())
            << "the body taller than it shows, with room in the window";
        const QRect date = inWindow(dialog->date(), &w.window);
        const QRect time = inWindow(dialog->time(), &w.window);
        if (c.stacked) {
            EXPECT_GE(time.top(), date.bottom()) << "the time under the date";
            EXPECT_EQ(time.left(), date.left());
        } else {
            EXPECT_EQ(time.top(), date.top()) << "the time beside the date";
            // Strictly greater, as right() still belongs to the date: at left 20 and width 100 it
            // is 119, so the time starts at 120 or later.
            EXPECT_GT(time.left(), date.right());
        }
        // The checks above don't end the case when they fail, so a failing layout gets its picture
        // too.
        if (c.shot) w.grab(QString::fromLatin1(c.shot));
    }
}

}  // namespace
}  // namespace qrd
