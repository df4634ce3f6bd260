#pragma once
// The materials page: the organisation's material streams grouped by what
// they count as (coal, waste, rehandle) with the switched-off ones apart,
// and the dialog that adds a material or changes a stream at every site.
// Rows are keyed by their stream's key and updated in place when the
// controller's lists change; every colour and text style comes from the
// theme, read again when the theme changes.
//
//   auto* page = new MaterialsView(registry.find<MaterialsController>(), parent);
//   MaterialDialog* dialog = page->edit(page->controller().streams().first());
#include <QAbstractButton>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <optional>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/field_parts.h"  // OverlayLayer, behind the dialogs
#include "app/components/forms/text_controller.h"
#include "app/core/reactive/workers.h"
#include "app/modules/materials/controllers/materials_controller.h"

class QScrollArea;
class QVBoxLayout;

namespace qrd {

class AppTextField;
class DropdownBase;
class Registry;
class ShellHeaderSlot;
template <class T>
class SearchableDropdown;

namespace materials_view {

// The kinds with their labels, in the page's order.
const QList<std::pair<MaterialKind, QString>>& kindLabels();
QString kindLabel(MaterialKind kind);
// "Every site picks from this list. A change here applies at all <n> sites; ..."
QString introText(qsizetype sites);
// The row's muted line: the full name, the BCM per load (or that it differs
// by site) and the number of sites, joined by " · ".
QString detailsLine(const MaterialStream& stream);
// A group's title: the label in capitals, " · " and the number of streams.
QString groupTitle(const QString& label, qsizetype count);

// How the dialog reads its BCM-per-load text: none when it is empty, else
// the number with "," read as the decimal mark (NaN when it is no number).
std::optional<double> typedFactor(const QString& text);
// The dialog's figure check: a number above 0, or an empty text while a
// stream whose figure differs by site is edited. The refusal text otherwise.
std::optional<QString> factorProblem(const QString& text, const std::optional<MaterialStream>& editing);

}  // namespace materials_view

// A two-state switch that paints itself in the theme's colours.
class MaterialSwitch : public QAbstractButton {
public:
    explicit MaterialSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 24}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

// One stream's card, painted in the theme's colours at paint time: the name
// (muted when switched off everywhere), the details line and a pencil. A
// press, Enter or Space opens the dialog for it.
class MaterialRow : public QFrame {
public:
    MaterialRow(std::function<void(const MaterialStream&)> onEdit, QWidget* parent = nullptr);
    void setStream(const MaterialStream& stream);
    const MaterialStream& stream() const { return stream_; }
    QString nameText() const { return stream_.materials.isEmpty() ? QString() : stream_.name(); }
    const QString& detailsText() const { return details_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int textWidth(int w) const;
    std::function<void(const MaterialStream&)> onEdit_;
    MaterialStream stream_;
    QString details_;
    mutable QHash<int, int> heights_;  // by width
};

// The add or edit dialog's state and fields; lives as long as its dialog.
class MaterialDialog : public QObject {
public:
    MaterialDialog(MaterialsController& controller, std::optional<MaterialStream> stream, QWidget* context);

    AppDialog* dialog() const { return dialog_; }
    const std::optional<MaterialStream>& stream() const { return stream_; }
    TextController& name() { return name_; }
    TextController& description() { return description_; }
    TextController& factor() { return factor_; }
    MaterialKind kind() const { return kind_; }
    void setKind(MaterialKind kind);
    bool active() const { return active_; }
    const std::optional<QString>& error() const { return error_; }
    bool saving() const { return saving_; }
    // The warning under the fields while the kind differs from the stream's.
    QLabel* kindWarning() const { return warning_; }
    QLabel* errorLabel() const { return errorLine_; }
    QPushButton* saveButton() const { return save_; }
    // Checks the name and the figure, then saves at every site; closes on success.
    void submit();

private:
    void refresh();

    MaterialsController& controller_;
    std::optional<MaterialStream> stream_;
    TextController name_;
    TextController description_;
    TextController factor_;
    MaterialKind kind_ = MaterialKind::waste;
    bool active_ = true;
    std::optional<QString> error_;
    bool saving_ = false;
    QPointer<AppDialog> dialog_;
    QLabel* warning_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPointer<SearchableDropdown<MaterialKind>> kindField_;
    Workers workers_;
};

class MaterialsView : public QWidget {
public:
    static inline const QString kNoPermission = QStringLiteral("Materials are managed by a super admin.");
    static inline const QString kSwitchedOff = QStringLiteral("Switched off");

    // registry: where the shell is found for the back button (none: the program's).
    explicit MaterialsView(MaterialsController& controller, QWidget* parent = nullptr, Registry* registry = nullptr);

    MaterialsController& controller() const { return controller_; }
    // Opens the dialog for the stream (none: a new material).
    MaterialDialog* edit(const std::optional<MaterialStream>& stream);
    MaterialDialog* openDialog() const { return dialog_; }
    // The rows in the order they stand, group by group.
    QList<MaterialRow*> rows() const;
    QWidget* headerRow() const { return header_; }

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    struct Group {
        QWidget* box = nullptr;
        QLabel* title = nullptr;
        QVBoxLayout* list = nullptr;
        QString label;
    };
    void render();
    void restyle();
    void placeRows(Group& group, const QList<MaterialStream>& streams, QSet<QString>& seen);

    MaterialsController& controller_;
    Registry* registry_;
    Workers workers_;
    QWidget* header_ = nullptr;
    ShellHeaderSlot* slot_ = nullptr;
    QWidget* back_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* add_ = nullptr;
    QLabel* noPermission_ = nullptr;
    QWidget* skeleton_ = nullptr;
    QLabel* intro_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* groupsBox_ = nullptr;
    QList<Group> groups_;  // coal, waste, rehandle, switched off
    QHash<QString, MaterialRow*> rowsByKey_;
    QPointer<MaterialDialog> dialog_;
    bool restyling_ = false;
};

}  // namespace qrd
