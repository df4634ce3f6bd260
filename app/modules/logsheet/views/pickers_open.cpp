// The pickers' openers: a dialog box on the desktop, a bottom sheet elsewhere.
#include "app/modules/logsheet/views/pickers.h"

#include <memory>

#include "app/components/common/app_dialog.h"
#include "app/components/common/form_factor.h"
#include "app/components/common/modal_sheet.h"
#include "app/components/forms/field_parts.h"
#include "app/modules/logsheet/controllers/logsheet_controller.h"

namespace qrd {

namespace {

// Where a picker shows: a dialog box at most this size on the desktop
// (always, with sheetFraction 0), else a bottom sheet of that fraction.
struct Presentation {
    QSize box;
    double sheetFraction = 0;
};

// The answer of one picker shown in a dialog or a sheet; the picker's own
// answer closes the surface, nothing dismisses it.
template <class T>
struct Pending {
    QPointer<ModalSurface> surface;
    std::optional<ModalAnswer<T>> answer;
    void take(std::optional<T>&& value) {
        if (!answer) return;
        if (value) {
            answer->give(std::move(*value));
        } else if (surface) {
            surface->dismiss();
        }
    }
};

// make(asSheet, done, parent) builds the picker; focus(picker) names the
// widget that takes the keyboard.
template <class T, class Make>
QFuture<std::optional<T>> present(QWidget* context, Presentation how, Make make) {
    const bool sheet = how.sheetFraction > 0 && !isDesktop(Breakpoints::of(context));
    auto pending = std::make_shared<Pending<T>>();
    auto done = [pending](std::optional<T> value) { pending->take(std::move(value)); };
    QWidget* window = context->window();
    QWidget* picker = make(sheet, std::move(done), window);
    if (sheet) {
        auto* s = new ModalSheet(picker, context, {.heightFraction = how.sheetFraction});
        pending->surface = s;
        pending->answer.emplace(s);
        s->open(picker);
    } else {
        const QSize box = pickers::dialogBox(window->size(), how.box.height()).boundedTo(how.box);
        auto* d = new AppDialog(QString(), context);
        d->setBody(picker, box);
        pending->surface = d;
        pending->answer.emplace(d);
        d->open();
    }
    return pending->answer->future();
}

}  // namespace

namespace logsheet_pickers {

QFuture<std::optional<Machine>> pickMachine(QWidget* context, PickMachineArgs args) {
    return present<Machine>(
        context, {{pickers::kDialogWidth, pickers::kPickHeight}, pickers::kPickSheet},
        [&args](bool asSheet, MachinePicker::Done done, QWidget* parent) {
            return new MachinePicker({.list = std::move(args), .asSheet = asSheet}, std::move(done), parent);
        });
}

QFuture<std::optional<Machine>> pickExcavator(QWidget* context, QList<MachineChoice> choices, const QString& title,
                                              std::optional<QString> subtitle) {
    return pickMachine(context, {.choices = std::move(choices),
                                 .emptyText = pickers::kNoLoadingUnit,
                                 .keyPrefix = QStringLiteral("logsheet.excavator"),
                                 .subtitle = std::move(subtitle),
                                 .title = title});
}

QFuture<std::optional<MachineAndReading>> pickMachineAndHours(QWidget* context, LogsheetController& controller,
                                                              PickAndReadArgs args, Instant now) {
    return present<MachineAndReading>(
        context, {{pickers::kDialogWidth, pickers::kPickThenReadHeight}, pickers::kPickThenReadSheet},
        [&args, &controller, now](bool asSheet, PickThenRead::Done done, QWidget* parent) {
            return new PickThenRead(std::move(args), asSheet, controller, std::move(done), parent, now);
        });
}

QFuture<std::optional<Material>> pickMaterial(QWidget* context, MaterialPicker::Params params) {
    const QSize window = context->window()->size();
    const QSize box(pickers::kMaterialWidth, int(window.height() * pickers::kMaterialHeight));
    return present<Material>(context, {box, 0},
                             [&params](bool, MaterialPicker::Done done, QWidget* parent) {
                                 return new MaterialPicker(std::move(params), std::move(done), parent);
                             });
}

}  // namespace logsheet_pickers

}  // namespace qrd
