#pragma once
// A report as a picture: ReportSheet draws a ReportDocument as a white paper
// sheet (title and stamp, subtitle, every block, the footer under a rule),
// and the hidden holders lay the sheet, a document's plots or the diesel
// burn chart out at fixed widths without showing them, so that capturePng
// can turn one into PNG bytes. The sheet's PNG is the exported PNG file; the
// plots' and the chart's become the pictures of the PDF and Word files.
//
//   page->layout()->addWidget(report_image::hiddenSheet("hourly.sheet", document));
//   report_image::capturePng("hourly.sheet").then([](std::optional<QByteArray> png) { ... });
//
// A holder is a widget of no size: its content (the capture boundary, the
// widget named by the key) is laid out at the holder's width and at its own
// height, clipped away, and painted only when captured. Without a page to
// hold them, report_image::offscreen builds and captures them in a window
// that is never shown.
#include <QByteArray>
#include <QColor>
#include <QFuture>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/modules/reports/export/report_document.h"
#include "app/theme/app_tokens.h"

class QImage;
class QTextLayout;

namespace qrd {

namespace report_image {

// The paper palette.
namespace paper {
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor ink = QColor::fromRgba(0xFF1C1C19);
inline const QColor muted = QColor::fromRgba(0xFF6B6961);
inline const QColor accent = QColor::fromRgba(0xFFB23A2A);
inline const QColor amber = QColor::fromRgba(0xFF7A4E00);
inline const QColor green = QColor::fromRgba(0xFF1F7A43);
inline const QColor rule = QColor::fromRgba(0xFFD4D2CA);
inline const QColor headerRow = QColor::fromRgba(0xFFF6F5F2);
inline const QColor checkRow = QColor::fromRgba(0xFFFAEAE7);
inline const QColor watchRow = QColor::fromRgba(0xFFFBF2DE);
}  // namespace paper

// Inter at a weight (the program's static face of that weight), a size, a
// colour and a letter spacing, with lines 1.35 times the size.
TextStyle inter(int weight, double size, const QColor& colour = paper::ink, double spacing = 0);

// The sheet's text styles.
struct SheetStyles {
    TextStyle title, subtitle, stampText, heading, label, note, fact, factLabel, machine, cell, cellBold;
};
const SheetStyles& styles();

// The widths the holders lay their content out at.
inline constexpr double kSheetWidth = 720;
inline constexpr double kLandscapeSheetWidth = 720 * 1.4;
inline constexpr double kPlotsWidth = 1030;

// ---- the sheet laid out ----

// One run of a text in one style (its colour set).
struct SheetRun {
    QString text{};
    TextStyle style{};
    bool operator==(const SheetRun&) const = default;
};

// What a text is on the sheet, for its style and for tests.
enum class SheetRole {
    title, subtitle, stamp, heading, label, factLabel, factValue, bandWord, bulletLead, bulletText, bulletDetail,
    noBullets, note, caption, cell, footer
};

// A text placed on the sheet: the room it was given (its left, top and
// width; its height is that of its lines), its runs, struck through or not.
struct SheetText {
    SheetRole role = SheetRole::note;
    int block = -1;  // the block it belongs to; -1 for the title, subtitle and footer
    QRectF box{};
    QList<SheetRun> runs{};
    bool struck = false;
    std::shared_ptr<QTextLayout> layout{};  // its lines, placed from the box's top left

    QString text() const;
};

// A plain filled rectangle: a row's ground, a border, the footer's rule.
struct SheetFill {
    QRectF rect{};
    QColor colour{};
    int block = -1;
    bool operator==(const SheetFill&) const = default;
};

// Where a widget of the sheet stands: the stamp box, a plot, a burn chart.
struct SheetPlace {
    enum Kind { stamp, plot, chart };
    Kind kind = stamp;
    int block = -1;
    QRectF rect{};
    bool operator==(const SheetPlace&) const = default;
};

struct SheetLayout {
    double width = 0;
    double height = 0;
    QList<SheetText> texts{};
    QList<SheetFill> fills{};
    QList<SheetPlace> places{};
};

// The document laid out as a sheet of that width. `device` gives the text
// its resolution (none: the screen's).
SheetLayout layOut(const ReportDocument& document, double width, QPaintDevice* device = nullptr);

// The widths of a table's cells in a row of `room`: without weights the
// first takes what the others (90 each) leave; with them each a share in
// proportion to the nearest whole number to its weight times 1000, at least
// 1, the weight beyond the list being 1.
QList<double> cellWidths(int cells, const std::optional<QList<double>>& weights, double room);

// A table cell's style: bold for the header and a bold row, 10.5 with
// weights, muted in a struck row.
TextStyle styleOf(bool head, bool bold, bool weighted, bool struck);

}  // namespace report_image

// The document as a white paper sheet, as wide as its parent gives it and as
// tall as its content. Its plots and burn charts are drawn on paper.
class ReportSheet : public QWidget {
    Q_OBJECT
public:
    explicit ReportSheet(ReportDocument document, QWidget* parent = nullptr);
    ~ReportSheet() override;

    const ReportDocument& document() const { return document_; }
    // The sheet laid out at its width (at `width` when given; such a layout
    // lasts until a layout at yet another width is asked for).
    const report_image::SheetLayout& sheetLayout(std::optional<int> width = std::nullopt) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    ReportDocument document_;
    mutable std::optional<report_image::SheetLayout> laid_, probe_;
    QWidget* stamp_ = nullptr;
    QList<std::pair<int, QWidget*>> blockWidgets_;  // a plot or chart and its block
};

namespace report_image {

// A boundary capturePng renders: a separately painted area named by its key.
class CaptureBoundary : public QWidget {
    Q_OBJECT
public:
    // The content, `margins` inside the boundary, on white when `white`.
    CaptureBoundary(const QString& key, QWidget* content, QMargins margins = {}, bool white = true,
                    QWidget* parent = nullptr);
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* content_;
    bool white_;
};

// A holder of a document exported as PNG: the sheet in a boundary named by
// the key, at 720 wide (1008 landscape).
QWidget* hiddenSheet(const QString& key, const ReportDocument& document, QWidget* parent = nullptr);
// A holder of plots to capture: a boundary named keys[i] for each index below
// both counts, a white area with a margin of 12 around plot i drawn on
// paper, one under the other, at 1030 wide.
QWidget* hiddenPlots(const QStringList& keys, const QList<DocPlot>& plots, QWidget* parent = nullptr);
// A holder of the diesel burn chart of the bars (at most 12), on white with a
// margin of 12, at 1030 wide.
QWidget* hiddenChart(const QList<BurnBar>& bars, const QString& key, QWidget* parent = nullptr);

// The boundary named by the key rendered at the pixel ratio and encoded as
// PNG; none when the key names no boundary or the encoder gives no bytes.
QFuture<std::optional<QByteArray>> capturePng(const QString& key, double pixelRatio = 2);

namespace detail {
// capturePng with the encoder handed in. The image is released whatever the
// encoder does; an encoder that throws fails the future after the release.
using PngEncoder = std::function<std::optional<QByteArray>(const QImage&)>;
QFuture<std::optional<QByteArray>> capturePngWith(const QString& key, double pixelRatio, const PngEncoder& encode);
std::optional<QByteArray> encodePng(const QImage& image);
}  // namespace detail

// Holders placed and captured in a window that is never shown, for callers
// with no page of their own (tests and end-to-end runs). Each builds its
// holder, captures it and drops it again.
namespace offscreen {

// A top-level window that is never shown, holding holders.
class Stage {
public:
    Stage();
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    // Takes the holder; it stays until the stage goes.
    QWidget* place(QWidget* holder);
    QWidget* window() const { return window_; }

private:
    QWidget* window_;
};

QFuture<std::optional<QByteArray>> sheetPng(const ReportDocument& document, double pixelRatio = 2);
// One entry per plot, in order; an entry is none when its capture gave none.
QFuture<std::optional<QList<std::optional<QByteArray>>>> plotPngs(const QList<DocPlot>& plots,
                                                                  double pixelRatio = 1.5);
QFuture<std::optional<QByteArray>> chartPng(const QList<BurnBar>& bars, double pixelRatio = 1.5);

}  // namespace offscreen

}  // namespace report_image

}  // namespace qrd
