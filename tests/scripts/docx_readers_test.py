#!/usr/bin/env python3
"""Opens the Word files of the report writer with real readers.

  docx_readers_test.py python-docx  PROBE ARTEFACTS   python3-docx reads the files
  docx_readers_test.py libreoffice  PROBE ARTEFACTS   LibreOffice converts them to PDF

PROBE is the program that writes hourly.docx (the hourly report document of
the export tests' sample report), every-block.docx (every block kind, two
pictures) and shift.docx (the shift report document of the sample shift, its
first plot captured) into a folder. The LibreOffice check converts both files in one
headless run with a private profile, reads the PDFs back with poppler's
pdftotext, pdfinfo and pdfimages, and renders each first page with pdftoppm
into ARTEFACTS for a person to look at.

Exits 77 (skipped) when the reader is not installed; scripts/setup installs it.
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
failures = []


def check(condition, sentence):
    if not condition:
        failures.append(sentence)


def write_files(probe, folder):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run([probe, folder], check=True, env=env, timeout=60)
    return os.path.join(folder, "hourly.docx"), os.path.join(folder, "every-block.docx")


def shift_file(folder):
    return os.path.join(folder, "shift.docx")


# The paragraphs of the hourly document outside its tables, as (style, text),
# leaving out the empty spacing paragraphs after facts and tables.
HOURLY_PARAGRAPHS = [
    ("Heading1", "N1 \u2014 Hourly Report"),
    ("Subtitle", "05/03/2026 \u00b7 B \u00b7 MORNING \u00b7 10:00 - 11:00"),
    ("Heading2", "EX01"),
    ("Caption", "AD01 also hauled for EX02 this hour"),
    ("Heading3", "Delays per excavator"),
    ("ListParagraph", "Hydraulic hose burst  10:10 - 10:25 - 15m"),
    ("Heading2", "EX02"),
    ("Heading3", "Delays per excavator"),
    ("Caption", "None"),
    ("Heading2", "EX03"),
    ("Heading3", "Delays per excavator"),
    ("Caption", "None"),
    ("Heading2", "Totals"),
    ("Heading2", "Daily day works / delays / breakdowns"),
    ("Caption", "This shift, to the end of the reported hour."),
    ("ListParagraph", "EX01  Hydraulic hose burst  10:10 - 10:25 - 15m"),
    ("ListParagraph", "The pit  Lightning  since 09:40 - 1h 20m to 11:00, still down"),
    ("Caption", "A stop that has ended is timed end to end; one still down is timed to the end of the reported "
                "hour. Availability counts only the minutes inside the period it reports, so this column will not "
                "add up to the Engineering hours -- the two answer different questions."),
    ("Caption", "Produced 05/03/2026 11:20 \u00b7 built from this device"),
]

MUTED, ACCENT, AMBER, GREEN = "6B6961", "B23A2A", "7A4E00", "1F7A43"


def colour(run):
    rgb = run.font.color.rgb if run.font.color is not None and run.font.color.type is not None else None
    return str(rgb) if rgb is not None else None


def runs_of(cell):
    return [(r.text, bool(r.bold), bool(r.font.strike), colour(r)) for p in cell.paragraphs for r in p.runs]


def table_texts(table):
    return [[c.text for c in row.cells] for row in table.rows]


def read_with_python_docx(hourly, every, shift_path):
    try:
        import docx  # noqa: F401  (python3-docx)
    except ImportError:
        print("python3-docx is not installed: scripts/setup installs it")
        return SKIP
    from docx import Document
    from docx.shared import Emu, Twips

    doc = Document(hourly)
    paragraphs = [(p.style.style_id, p.text) for p in doc.paragraphs if p.text or p.style.style_id != "Normal"]
    check(paragraphs == HOURLY_PARAGRAPHS,
          "The hourly document's paragraphs read\n  %s\nnot\n  %s" % ("\n  ".join(map(repr, paragraphs)),
                                                                      "\n  ".join(map(repr, HOURLY_PARAGRAPHS))))
    empties = [p for p in doc.paragraphs if not p.text and p.style.style_id == "Normal"]
    check(len(empties) == 12, "The hourly document has %d empty paragraphs after its tables, not 12." % len(empties))

    tables = doc.tables
    check(len(tables) == 12, "The hourly document has %d tables, not 12." % len(tables))
    if len(tables) == 12:
        check(table_texts(tables[0]) == [["Date", "05/03/2026"], ["Shift", "B \u00b7 MORNING"],
                                         ["Controller", "Thandi Mokoena / Sipho Dlamini"], ["Hour", "10:00 - 11:00"]],
              "The heading facts read %r." % table_texts(tables[0]))
        trucks = tables[2]
        check(table_texts(trucks) == [["Truck", "Loads"], ["AD01", "3"], ["AD02", "2"], ["Total loads", "5"]],
              "The trucks table reads %r." % table_texts(trucks))
        bold_rows = [all(r[1] for c in row.cells for r in runs_of(c)) for row in trucks.rows]
        check(bold_rows == [True, False, False, True],
              "The trucks table's bold rows are %r, not the header and the total." % bold_rows)
        check(trucks.style is not None and trucks.style.style_id == "TableGrid", "The trucks table is not a Table Grid.")
        label = runs_of(tables[1].rows[0].cells[0])
        check(label == [("First load", False, False, MUTED)], "A fact's label reads %r." % label)
        rate = runs_of(tables[4].rows[0].cells[1])
        check(rate == [("95", False, False, None), ("  WITHIN 10%", True, False, AMBER)],
              "EX01's rate reads %r." % rate)
        total = runs_of(tables[11].rows[0].cells[1])
        check(total == [("95", False, False, None), ("  BEHIND", True, False, ACCENT)],
              "The total BCM reads %r." % total)
        check(table_texts(tables[11])[-1] == ["Progressive rollover", "840"],
              "The totals end with %r." % table_texts(tables[11])[-1])
    bullets = [p for p in doc.paragraphs if p.style.style_id == "ListParagraph"]
    lead = [(r.text, bool(r.bold)) for r in bullets[-1].runs] if bullets else []
    check(lead[:2] == [("The pit", True), ("  ", False)], "The pit-wide stop's bullet starts %r." % lead[:2])
    check(len(doc.inline_shapes) == 0, "The hourly document has %d pictures." % len(doc.inline_shapes))
    section = doc.sections[0]
    check((section.page_width, section.page_height) == (Twips(11906), Twips(16838)),
          "The hourly page is %r x %r, not A4 portrait." % (section.page_width, section.page_height))

    doc = Document(every)
    first = doc.paragraphs[0]
    check([(r.text, bool(r.bold), colour(r)) for r in first.runs] == [("PROVISIONAL", True, ACCENT)],
          "The stamp paragraph reads %r." % [(r.text, r.bold, colour(r)) for r in first.runs])
    styles = [p.style.style_id for p in doc.paragraphs if p.text]
    check(styles[1:4] == ["Heading1", "Subtitle", "Heading1"] and styles[-2] == "Heading3",
          "The levels 0 and 5 headings have the styles %r." % styles)
    check(len(doc.inline_shapes) == 2, "%d pictures are placed, not 2." % len(doc.inline_shapes))
    if len(doc.inline_shapes) == 2:
        sizes = [(s.width, s.height) for s in doc.inline_shapes]
        check(sizes == [(Emu(6120130), Emu(4590098)), (Emu(6120130), Emu(2040043))],
              "The pictures are %r EMU, not the text width at their aspect ratios." % sizes)
    pngs = [p for p in doc.part.package.parts if p.content_type == "image/png"]
    check(len(pngs) == 2 and all(p.blob.startswith(b"\x89PNG") for p in pngs), "The pictures are not two PNG parts.")
    issues = [t for t in doc.tables if t.rows[0].cells[0].text == "Machine" and len(t.columns) == 3]
    check(len(issues) == 1, "The diesel issues table is missing.")
    if issues:
        t = issues[0]
        struck = [runs_of(c) for c in t.rows[2].cells]
        check(struck == [[("CHECK", True, True, ACCENT), ("  AD07", False, True, None)],
                         [("180", False, True, MUTED)], [("880", False, True, MUTED)]],
              "The struck and marked row reads %r." % struck)
        check(runs_of(t.rows[3].cells[0]) == [("CHECK", True, False, ACCENT)],
              "A first cell that is the mark word reads %r." % runs_of(t.rows[3].cells[0]))
        check(not any(r[2] for c in t.rows[1].cells for r in runs_of(c)), "An unstruck row is struck.")
        widths = [c.width for c in t.rows[1].cells]
        check(widths == [Twips(5048), Twips(2294), Twips(2294)], "The weighted columns are %r wide." % widths)
    return read_shift_with_python_docx(Document, shift_path)


# The shift report's tables as python-docx reads them, by their header row.
SHIFT_TABLES = {
    "Stream|Plan|Actual|Variance|%": [
        ["Stream", "Plan", "Actual", "Variance", "%"], ["Coal", "1,000", "1,000", "\u20070", "100%"],
        ["Fines", "\u2014", "50", "\u2014", "\u2014"], ["2 burden", "4,000", "3,250", "\u2212750", "81%"],
        ["Total", "5,000", "4,250", "\u2212750", "85%"]],
    "Digger|Material|Loads|BCM|Hours|BCM/h|Trucks": [
        ["Digger", "Material", "Loads", "BCM", "Hours", "BCM/h", "Trucks"],
        ["EX01", "Coal, 2 burden", "300", "3,000", "10.5", "286", "3"],
        ["EX02", "\u2014", "125", "1,250", "\u2014", "125*", "1"]],
    "Truck|Class|Loads|BCM": [["Truck", "Class", "Loads", "BCM"], ["DT01", "ADT", "200", "2,000"]],
    "Group|Available|Utilised|Hours": [
        ["Group", "Available", "Utilised", "Hours"], ["Excavators", "92.5%", "80.0%", "21.0"],
        ["ADT", "\u2014", "\u2014", "8.0"]],
}


def read_shift_with_python_docx(Document, path):
    doc = Document(path)
    first = doc.paragraphs[0]
    check([r.text for r in first.runs] == ["PROVISIONAL"], "The shift stamp paragraph reads %r." % first.text)
    by_header = {}
    for t in doc.tables:
        by_header.setdefault("|".join(c.text for c in t.rows[0].cells), table_texts(t))
    for header, rows in SHIFT_TABLES.items():
        check(by_header.get(header) == rows, "The shift table %s reads %r." % (header, by_header.get(header)))
    total = [t for t in doc.tables if t.rows[0].cells[0].text == "Stream" and len(t.columns) == 5]
    if total:
        bold = [all(r[1] for c in row.cells for r in runs_of(c)) for row in total[0].rows]
        check(bold[-1] and not any(bold[1:-1]), "The streams table's total row is not the one bold row: %r." % bold)
    glance = by_header.get("Actual|4,250 BCM  BEHIND") or by_header.get("Actual|4,250 BCM")
    check(glance is not None and ["Strip ratio", "3.25 : 1"] in glance and ["Diesel issued", "1,200 L"] in glance,
          "The facts at a glance read %r." % glance)
    headings = [p.text for p in doc.paragraphs if p.style.style_id == "Heading2"]
    check(headings == ["At a glance", "Production by hour", "Streams against plan", "Excavators", "Trucks", "Downtime",
                       "Machines", "Diesel", "Hand-over"], "The shift headings read %r." % headings)
    check(len(doc.inline_shapes) == 1, "The shift document places %d pictures, not 1." % len(doc.inline_shapes))
    return 0


def run_tool(args, timeout=60):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=timeout).stdout


def read_with_libreoffice(hourly, every, work, artefacts):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice or not all(shutil.which(t) for t in ("pdftotext", "pdfinfo", "pdfimages", "pdftoppm")):
        print("LibreOffice or poppler-utils is not installed: scripts/setup installs them")
        return SKIP
    profile = os.path.join(work, "profile")
    out = os.path.join(work, "pdf")
    # One conversion of both files; a private profile lets runs go side by side.
    subprocess.run([soffice, "--headless", "--norestore", "--nolockcheck", "-env:UserInstallation=file://" + profile,
                    "--convert-to", "pdf", "--outdir", out, hourly, every],
                   check=True, capture_output=True, timeout=240, env=dict(os.environ, HOME=work))
    hourly_pdf, every_pdf = os.path.join(out, "hourly.pdf"), os.path.join(out, "every-block.pdf")
    for pdf in (hourly_pdf, every_pdf):
        check(os.path.exists(pdf), "LibreOffice wrote no %s." % os.path.basename(pdf))
    if failures:
        return 0

    text = run_tool(["pdftotext", "-layout", hourly_pdf, "-"])
    flat = " ".join(text.split())
    for expected in ["N1 \u2014 Hourly Report", "05/03/2026 \u00b7 B \u00b7 MORNING \u00b7 10:00 - 11:00",
                     "Thandi Mokoena / Sipho Dlamini", "EX01", "Total loads 5", "AD01 also hauled for EX02 this hour",
                     "95 WITHIN 10%", "TOTAL BCM 95 BEHIND", "Rollover DZ01 from 1234.5, end owed",
                     "The pit Lightning since 09:40 - 1h 20m to 11:00, still down",
                     "Produced 05/03/2026 11:20 \u00b7 built from this device"]:
        check(expected in flat, "The hourly PDF lacks %r." % expected)
    check(flat.count("DELAYS PER EXCAVATOR") == 3, "The minor headings are not shown in capitals.")
    check("Delays per excavator" not in flat, "A minor heading is shown as written.")
    info = run_tool(["pdfinfo", hourly_pdf])
    size = [line for line in info.splitlines() if line.startswith("Page size:")]
    check(size and size[0].endswith("(A4)") and "595" in size[0], "The hourly PDF's pages are not A4 portrait: %s" % size)

    text = " ".join(run_tool(["pdftotext", "-layout", every_pdf, "-"]).split())
    for expected in ["PROVISIONAL", "CHECK AD07", "Burn by machine", "EX01 41", "None", "SIGNATURES",
                     "Produced 05/03/2026 18:20 \u00b7 built from this device"]:
        check(expected in text, "The every-block PDF lacks %r." % expected)
    images = [line for line in run_tool(["pdfimages", "-list", every_pdf]).splitlines()[2:] if line.strip()]
    check(len(images) == 2, "The every-block PDF shows %d pictures, not 2." % len(images))

    os.makedirs(artefacts, exist_ok=True)
    for pdf, name in ((hourly_pdf, "hourly-docx"), (every_pdf, "every-block-docx")):
        run_tool(["pdftoppm", "-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", pdf,
                  os.path.join(artefacts, name + "-page1")])
        check(os.path.exists(os.path.join(artefacts, name + "-page1.png")), "pdftoppm wrote no page of %s." % name)
    return 0


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("python-docx", "libreoffice"):
        print(__doc__)
        return 2
    mode, probe, artefacts = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix="qrd-docx-") as work:
        hourly, every = write_files(probe, work)
        if mode == "python-docx":
            code = read_with_python_docx(hourly, every, shift_file(work))
        else:
            code = read_with_libreoffice(hourly, every, work, artefacts)
    if code:
        return code
    for f in failures:
        print("FAIL: " + f)
    print("%s: %s" % (mode, "%d failure(s)" % len(failures) if failures else "the files read as written"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
