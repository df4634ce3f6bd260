#pragma once
// Reads a written PDF back with poppler-utils: each call saves the bytes
// into a private folder and runs one reader on them. A reader that is not
// installed makes `available` false; tests then skip.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qrd::pdf_test {

inline bool available(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

inline bool readersInstalled() {
    for (const char* p : {"pdfinfo", "pdffonts", "pdftotext", "pdftohtml", "pdfimages", "pdfdetach", "pdftoppm"}) {
        if (!available(QString::fromLatin1(p))) return false;
    }
    return true;
}

// One PDF on disk for the readers.
class PdfFile {
public:
    explicit PdfFile(const QByteArray& bytes) {
        QFile f(path());
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    QString path() const { return dir_.filePath(QStringLiteral("doc.pdf")); }
    QString folder() const { return dir_.path(); }

    // The reader's standard output; its error output when it fails.
    QString run(const QString& program, QStringList args) const {
        args.replaceInStrings(QStringLiteral("{pdf}"), path());
        args.replaceInStrings(QStringLiteral("{dir}"), folder());
        QProcess p;
        p.setWorkingDirectory(folder());
        p.start(program, args);
        if (!p.waitForFinished(60000)) return QStringLiteral("%1 did not finish").arg(program);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            return QStringLiteral("%1 failed: %2").arg(program, QString::fromUtf8(p.readAllStandardError()));
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QString info() const { return run("pdfinfo", {"{pdf}"}); }
    // The text of pages first to last (all when 0), laid out as printed.
    QString text(int first = 0, int last = 0) const {
        QStringList args{"-layout"};
        if (first) args << "-f" << QString::number(first);
        if (last) args << "-l" << QString::number(last);
        return run("pdftotext", args << "{pdf}" << "-");
    }
    // The text of each page, split at the form feeds.
    QStringList pages() const {
        QStringList out = text().split(QLatin1Char('\f'));
        if (!out.isEmpty() && out.last().trimmed().isEmpty()) out.removeLast();
        return out;
    }

    struct Word {
        int page = 0;  // from 1
        double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        QString text;
    };
    // Every word with its box, in points from the page's top-left corner.
    QList<Word> words() const {
        const QString html = run("pdftotext", {"-bbox", "{pdf}", "-"});
        static const QRegularExpression tag(
            QStringLiteral(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
        QList<Word> out;
        int page = 0;
        for (auto it = tag.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(0) == QLatin1String("<page ")) {
                ++page;
                continue;
            }
            QString text = m.captured(5);
            text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
            out << Word{page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                        m.captured(4).toDouble(), text};
        }
        return out;
    }
    // The first word that reads `text` (from the given page on), or a word
    // with page 0.
    Word word(const QString& text, int fromPage = 1) const {
        for (const Word& w : words()) {
            if (w.text == text && w.page >= fromPage) return w;
        }
        return Word{};
    }

    // A page rendered at the given resolution, written to `keepAs` too
    // when it is given.
    QImage render(int page, int dpi, const QString& keepAs = QString()) const {
        const QString stem = dir_.filePath(QStringLiteral("page%1").arg(page));
        run("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
                         "-singlefile", "{pdf}", stem});
        const QImage image(stem + ".png");
        if (!keepAs.isEmpty()) {
            QFile::remove(keepAs);
            QFile::copy(stem + ".png", keepAs);
        }
        return image;
    }

private:
    QTemporaryDir dir_;
};

// The value of "Field:" in pdfinfo's output, or none when the field is missing.
inline std::optional<QString> infoField(const QString& info, const QString& field) {
    for (const QString& line : info.split(QLatin1Char('\n'))) {
        if (line.startsWith(field + ":")) return line.mid(field.size() + 1).trimmed();
    }
    return std::nullopt;
}

}  // namespace qrd::pdf_test
