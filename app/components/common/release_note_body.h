#pragma once
// A release note's body drawn from its markup (release_note_markup): one
// column of headings, bullets, paragraphs and gaps.
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/core/release_note_markup.h"

namespace qrd {

class ReleaseNoteBody : public QWidget {
public:
    explicit ReleaseNoteBody(const QString& body, QWidget* parent = nullptr);

    const QList<release_note_markup::Line>& lines() const { return lines_; }
    // The label of each line that has text, top to bottom.
    const QList<QLabel*>& labels() const { return labels_; }

    // The rich text of a line's spans: bold pieces in weight 700, the rest
    // as the line's style draws them; the text itself is escaped.
    static QString richTextOf(const QList<release_note_markup::Span>& spans);

protected:
    void changeEvent(QEvent* e) override;

private:
    void restyle();

    QList<release_note_markup::Line> lines_;
    QList<QLabel*> labels_;
    QList<QWidget*> dots_;
};

}  // namespace qrd
