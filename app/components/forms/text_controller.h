#pragma once
// The caller's handle on a text field's text. A form owns one per field,
// hands it to the field, and reads or sets the text through it; the field
// edits it directly and follows every change made elsewhere.
//
//   TextController driver;
//   auto* field = new AppTextField({.label = "Driver", .controller = &driver});
//   driver.setText("S. Dube");       // the field shows it
#include <QObject>
#include <QString>

namespace qrd {

class TextController : public QObject {
    Q_OBJECT
public:
    explicit TextController(QString text = {}, QObject* parent = nullptr)
        : QObject(parent), text_(std::move(text)) {}

    const QString& text() const { return text_; }
    // Replaces the text; listeners hear of it only when it differs.
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        emit textChanged(text_);
    }
    void clear() { setText(QString()); }

signals:
    void textChanged(const QString& text);

private:
    QString text_;
};

}  // namespace qrd
