#pragma once
// The rollover form: a dozer push filed as the meter at its start, the
// meter at its end (optional: the closing round collects it) and the rate
// it is credited at. The form shows the figures it read, the hours and the
// credited volume (DV), and the first problem that keeps it from saving.
// The texts and checks are free functions (rollover_form::).
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/modules/logsheet/controllers/logsheet_controller.h"

class QLabel;
class QPushButton;

namespace qrd {

class AppTextField;
class SuggestingField;
class TextController;

namespace rollover_form {
// The text that fills a field: empty for none or 0 or less, whole numbers
// without decimals, else the shortest decimal text.
QString text(std::optional<double> value);
// A typed figure, read as the meter pad reads it ("1,203" is 1203, "1203,5"
// is 1203.5); none for empty or unreadable text.
std::optional<double> num(const QString& text);

struct Reading {
    std::optional<double> opening, closing, rate;
    bool closingUnreadable = false;  // something is typed at the end that is not a figure
    std::optional<double> hours() const;
    std::optional<double> gain() const;
    bool operator==(const Reading&) const = default;
};
Reading read(const QString& open, const QString& close, const QString& rate);
std::optional<QString> problem(const Reading& r);
QString volumeLine(const Reading& r);
// The figure a field was read as, shown beside it; empty for an empty field.
QString readAs(const QString& typed, std::optional<double> value);
inline const QString kSampleBlock = QStringLiteral("B2");
}  // namespace rollover_form

class RolloverForm : public QWidget {
public:
    // onClose runs once: after an accepted save, any removal, the close
    // button or "Cancel".
    RolloverForm(LogsheetController& controller, const Machine& machine, std::optional<Rollover> existing,
                 std::function<void()> onClose, QWidget* parent = nullptr);
    ~RolloverForm() override;
    static constexpr int kMaxWidth = 420;

    rollover_form::Reading reading() const;
    bool busy() const { return busy_; }
    void save();
    void remove();
    QPushButton* saveButton() const { return save_; }
    QWidget* firstField() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void recount();
    void close();

    LogsheetController& c_;
    Machine machine_;
    std::optional<Rollover> existing_;
    std::function<void()> onClose_;
    TextController* open_;
    TextController* closeText_;
    TextController* factor_;
    TextController* block_;
    AppTextField* openField_ = nullptr;
    AppTextField* closeField_ = nullptr;
    SuggestingField* factorField_ = nullptr;
    QLabel* factorRead_ = nullptr;
    QLabel* gain_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    bool busy_ = false;
    bool closed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qrd
