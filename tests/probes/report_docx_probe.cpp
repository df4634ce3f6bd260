// Writes the Word files that the document reader tests open, into <folder>:
// "hourly.docx", the hourly report document of the export tests' sample
// report, and "every-block.docx", a document with every block kind and two
// real PNG pictures (400 × 300 red-banded and 300 × 100 green-banded), and
// "shift.docx", the shift report document of the export tests' sample shift
// with a captured picture for its first plot.
//
// report_docx_probe <folder>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "app/modules/reports/export/report_docx.h"
#include "app/modules/reports/export/shift_report_document.h"
#include "tests/app/modules/reports/export/report_samples.h"
#include "tests/app/modules/reports/export/shift_report_sample.h"

using namespace qrd;

namespace {

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The sample shift's clock times are those of this zone.
    qputenv("TZ", "Africa/Johannesburg");
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 2) {
        std::fprintf(stderr, "usage: report_docx_probe folder\n");
        return 2;
    }
    const QDir folder(a[1]);
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(a[1]));
        return 2;
    }
    const ReportDocument hourly = report_document::hourlyReportDocument(
        report_samples::hourlyReport(), true, QStringLiteral("built from this device"));
    const ReportDocument every = report_samples::everyBlock(report_samples::png(400, 300, QColor(0xB2, 0x3A, 0x2A)),
                                                            report_samples::png(300, 100, QColor(0x1F, 0x7A, 0x43)));
    const ReportDocument shift = shift_report_document::shiftReportDocument(
        shift_report_sample::sample(), {report_samples::png(600, 230, QColor(0x1F, 0x7A, 0x43))},
        QStringLiteral("built from this device"));
    const bool ok = write(folder.filePath(QStringLiteral("hourly.docx")), report_docx::docxBytes(hourly)) &&
                    write(folder.filePath(QStringLiteral("every-block.docx")), report_docx::docxBytes(every)) &&
                    write(folder.filePath(QStringLiteral("shift.docx")), report_docx::docxBytes(shift));
    return ok ? 0 : 1;
}
