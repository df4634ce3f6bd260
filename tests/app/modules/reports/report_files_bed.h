#pragma once
// What the report flows that export files share: the pinned program with a
// stand-in file browser on the PATH that notes each folder it was asked to
// show (in $HOME/revealed.txt), the bed's Downloads folder, and a run of a
// reader program (pdfinfo, pdftotext, python3) that fails the test when the
// reader fails.
#include <QDir>
#include <QFile>
#include <QProcess>

#include "support/program_bed.h"

namespace qrd::test {

// Over the plain pinned program, or over a bed built on it (the logsheet's).
template <class Base>
class ReportFilesBedOn : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        const QString bin = this->home_.path() + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile browser(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(browser.open(QIODevice::WriteOnly));
        browser.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$HOME/revealed.txt\"\n");
        browser.close();
        browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        path_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ":" + path_);
    }
    void TearDown() override {
        qputenv("PATH", path_);
        Base::TearDown();
    }

    QString downloads() const { return this->home_.path() + QStringLiteral("/Downloads"); }

    static QString run(const QString& program, const QStringList& arguments) {
        QProcess p;
        p.start(program, arguments);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().constData();
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private:
    QByteArray path_;
};

using ReportFilesBed = ReportFilesBedOn<PinnedProgramBed>;

}  // namespace qrd::test
