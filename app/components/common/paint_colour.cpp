#include "app/components/common/paint_colour.h"

#include <QEvent>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "app/theme/app_theme.h"

namespace qrd {

QColor paintColour(const QWidget* widget, const QColor& given, const char* slot) {
    if (!given.isValid()) return given;
    const QVariantList kept = widget->property(slot).toList();
    if (kept.size() != 2 || kept[0].toUInt() != given.rgba()) {
        // A colour not seen before is known by its token, looked up in the
        // widget's theme first: a widget made before it was placed may hold
        // the other theme's colour, which then shows as this theme's.
        // Keeping it is a cache of the widget's, not a change of it.
        const QString ref = AppTheme::colorRef(given, widget);
        const_cast<QWidget*>(widget)->setProperty(slot, QVariantList{given.rgba(), ref});
        const QColor now = AppTheme::resolveRef(ref, AppThemeContext::of(widget));
        return now.isValid() ? now : given;
    }
    const QColor now = AppTheme::resolveRef(kept[1].toString(), AppThemeContext::of(widget));
    return now.isValid() ? now : given;
}

namespace {

class ThemeFollower final : public QObject {
public:
    ThemeFollower(QWidget* widget, std::function<void()> rebuild)
        : QObject(widget), widget_(widget), rebuild_(std::move(rebuild)),
          brightness_(AppThemeContext::of(widget).brightness) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) {
            const Brightness now = AppThemeContext::of(widget_).brightness;
            if (now != brightness_) {
                brightness_ = now;
                // On the next turn: the change reaches every widget in one
                // pass, which must not meet widgets that this one deletes.
                QTimer::singleShot(0, this, [this] { rebuild_(); });
            }
        }
        return false;
    }

private:
    QWidget* widget_;
    std::function<void()> rebuild_;
    Brightness brightness_;
};

}  // namespace

void followTheme(QWidget* widget, std::function<void()> rebuild) { new ThemeFollower(widget, std::move(rebuild)); }

}  // namespace qrd
