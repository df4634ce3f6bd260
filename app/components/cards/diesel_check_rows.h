#pragma once
// The first few diesel checks under a board's diesel card, each with its
// severity tag, and the one-line count of checks by severity.
//
//   auto* checks = new DieselCheckRows({.insights = insights, .keyPrefix = "dash.diesel"});
//   diesel_holder_rows::dieselCheckCounts(insights);   // "2 CHECK · 1 NOTE"
#include <QList>
#include <QString>
#include <QWidget>

#include "app/core/diesel_figures.h"

namespace qrd {

namespace diesel_holder_rows {

// For check, watch and info in turn, when any insight has it: the count, a
// blank and "CHECK", "WATCH" or "NOTE", joined by " · "; empty without any.
QString dieselCheckCounts(const QList<DieselInsight>& insights);
// "CHECK", "WATCH", "NOTE".
QString severityTag(InsightSeverity severity);

}  // namespace diesel_holder_rows

struct DieselCheckRowsOptions {
    QList<DieselInsight> insights{};
    QString keyPrefix{};  // "dash.diesel", "dash.sup.diesel"
};

class DieselCheckRows : public QWidget {
    Q_OBJECT
public:
    using Options = DieselCheckRowsOptions;
    static constexpr int kShown = 3;
    explicit DieselCheckRows(Options o, QWidget* parent = nullptr);
    const Options& options() const { return o_; }

private:
    Options o_;
};

}  // namespace qrd
