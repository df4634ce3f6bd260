#pragma once
// The side panel of the Plan section: where the month plan stands (factors,
// streams shown, days planned, unsaved changes) on a four-step rail, the
// tools that change the plan in larger steps, "Discard", and the save foot.
// Docked beside the grid it is 320 px wide and its contents scroll above the
// foot; under the grid it is as high as its contents.
//
// The tools are signals: the plan forms connect to them.
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QBoxLayout;

namespace qrd {

class TrackerController;
class LineLimitedText;

// The save foot: the split warning, the save button (or where it is), the
// queued line, or why this user cannot save.
class TrackerSaveFoot : public QWidget {
    Q_OBJECT
public:
    TrackerSaveFoot(TrackerController& controller, bool saveHere, QWidget* parent = nullptr);
    void refresh();
    QPushButton* saveButton() const { return save_; }

private:
    TrackerController& c_;
    bool saveHere_;
    QLabel* split_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* below_ = nullptr;
    QLabel* queued_ = nullptr;
    QLabel* why_ = nullptr;
};

class TrackerPanel : public QWidget {
    Q_OBJECT
public:
    TrackerPanel(TrackerController& controller, bool docked, bool saveHere, QWidget* parent = nullptr);

    bool docked() const { return docked_; }
    bool saveHere() const { return saveHere_; }
    TrackerSaveFoot* foot() const { return foot_; }
    // The rail is made again only when one of its lines changes.
    int railBuilds() const { return railBuilds_; }
    void flush();

    QSize sizeHint() const override;

signals:
    // Parts were made anew (the keyboard's order follows).
    void rebuilt();
    void spreadRequested();
    void fillRequested();
    void copyRequested();

private:
    void schedule();
    void refresh();
    void rebuildRail();
    QString railKey() const;

    TrackerController& c_;
    bool docked_;
    bool saveHere_;
    LineLimitedText* headline_ = nullptr;
    QVBoxLayout* railHost_ = nullptr;
    QPointer<QWidget> rail_;
    QString railKey_;
    QPushButton* spread_ = nullptr;
    QPushButton* fill_ = nullptr;
    QPushButton* copy_ = nullptr;
    QBoxLayout* pair_ = nullptr;
    QPushButton* discard_ = nullptr;
    TrackerSaveFoot* foot_ = nullptr;
    bool pending_ = false;
    bool copyFirst_ = false;
    int railBuilds_ = 0;
};

}  // namespace qrd
