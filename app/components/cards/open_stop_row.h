#pragma once
// The card kit's open stop: the stop glyph, the fleet number (or "Whole
// site"), the cause, how long it has been down and since when, what
// happened and the comments, with an optional Resume button and a menu
// holding "Correct this stop…". The list's loading form and the height of
// the Resume button (for placeholders that line up with it) go with it.
//
//   auto* row = new OpenStopRow({.stop = stop, .now = now, .machine = machine,
//                                .onResume = [&] { resume(stop); }});
#include <QAction>
#include <QFrame>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <optional>

#include "app/core/instant.h"
#include "app/records/downtime.h"
#include "app/records/machine.h"

namespace qrd {

struct OpenStopRowOptions {
    Downtime stop{};
    Instant now{};
    std::optional<Machine> machine{};
    std::function<void()> onTap{};
    std::function<void()> onResume{};
    std::function<void()> onCorrect{};
    bool emphasiseWholeSite = false;
    bool inset = false;
    bool pending = false;  // the machine is not loaded yet: a placeholder for its fleet number
};

class OpenStopRow : public QFrame {
    Q_OBJECT
public:
    using Options = OpenStopRowOptions;
    explicit OpenStopRow(Options o, QWidget* parent = nullptr);

    // "EX01", "Whole site", or "--" for a machine that is not loaded.
    QString title() const;
    // "1h 5m · since 07:40".
    QString runningLine() const;
    QPushButton* resumeButton() const { return resume_; }
    QToolButton* menuButton() const { return menu_; }
    QAction* correctAction() const { return correct_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Options o_;
    QPushButton* resume_ = nullptr;
    QToolButton* menu_ = nullptr;
    QAction* correct_ = nullptr;
};

namespace OpenStopList {
// The loading form of the open-stop list: three placeholder rows, with
// placeholders of the actions when `actions` is set.
QWidget* skeleton(bool actions, bool inset, QWidget* parent = nullptr);
}  // namespace OpenStopList

namespace OpenStopRowSkeleton {
// The height of an open-stop row's Resume button in the theme of `context`.
int resumeHeight(const QWidget* context);
}  // namespace OpenStopRowSkeleton

}  // namespace qrd
