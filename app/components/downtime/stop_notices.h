#pragma once
// The small stop components: DownNotice (a machine, or the whole site, is
// down now), ConflictNotice (loads were logged in an hour a stop covers)
// and StopGlyph (the icon of a stop).
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <optional>

#include "app/records/downtime.h"
#include "app/records/machine.h"

class QBoxLayout;

namespace qrd {

class ElidedLabel;

// Under 600 px of window width the lines stack over a full-width Resume
// button; wider, icon, lines and button share one row.
class DownNotice : public QWidget {
public:
    struct Params {
        Downtime stop{};
        std::function<void()> onResume{};
        Instant now{};
    };
    explicit DownNotice(Params params, QWidget* parent = nullptr);

    QString headline() const;
    QString detail() const;
    QPushButton* resumeButton() const { return resume_; }
    bool narrow() const { return narrow_; }
    void setNow(const Instant& now);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void arrange();

    Params params_;
    ElidedLabel* headline_;
    QLabel* detail_;
    QPushButton* resume_ = nullptr;
    QWidget* icon_ = nullptr;
    QBoxLayout* top_ = nullptr;
    QBoxLayout* outer_ = nullptr;
    bool narrow_ = false;
    bool arranged_ = false;
};

class ConflictNotice : public QWidget {
public:
    struct Params {
        Downtime stop{};
        Instant hour{};         // the start of the clock hour whose loads conflict
        QString fleetNo{};      // the machine whose loads were logged
        bool open = false;      // the stop is still open
        std::function<void()> onResume{};
    };
    explicit ConflictNotice(Params params, QWidget* parent = nullptr);

    QString headline() const { return headline_->text(); }
    QString detail() const { return detail_->text(); }
    QPushButton* resumeButton() const { return resume_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* headline_;
    QLabel* detail_;
    QPushButton* resume_ = nullptr;
};

// 20 px: the machine's glyph, the globe for a whole-site stop, or an empty
// square that keeps rows aligned.
class StopGlyph : public QWidget {
public:
    StopGlyph(std::optional<Machine> machine, bool wholeSite, int size = 20, QWidget* parent = nullptr);
    enum class Shows { machine, globe, nothing };
    Shows shows() const { return shows_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Shows shows_;
};

}  // namespace qrd
