#!/usr/bin/python3
"""Writes the workbooks the reading tests read, with Debian's writer libraries and converters.

usage: makebooks.py OUTDIR

Every format gets the same sheet "고객", which is the active sheet but not the first one (a sheet
"표지" comes first). Its first used cell is B2, not A1, and its last used cell is P7 (openpyxl's
has R2 too). gnumeric's files are converted from openpyxl's.
"""
import csv
import datetime
import os
import random
import shutil
import subprocess
import sys
import zipfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


LONG = "가" * 1100 + "\r\n" + "끝"  # 2200 CP949 bytes before the break: keeps its line breaks

# (cell, value, number format or None)
CELLS = [
    ("B2", "홍길동", None),
    ("C2", 1012345678, "000-0000-0000"),  # a phone typed as a number
    ("D2", 0.5, "0%"),
    ("E2", datetime.date(2024, 1, 2), "yyyy-mm-dd"),
    ("F2", datetime.datetime(2024, 1, 2, 13, 4, 5), "yyyy-mm-dd hh:mm:ss"),
    ("G2", "첫줄\r\n둘째줄", None),
    ("H2", 3.14, None),
    ("I2", True, None),
    ("J2", "끝에 빈칸   ", None),
    ("K2", "01012345678", None),
    ("L2", 1e20, None),
    ("M2", -12, None),
    ("N2", LONG, None),
    ("O2", "a\U0001F600b", None),  # no CP949 form
    ("B3", datetime.date(2023, 12, 31), "yyyy\"년\" mm\"월\" dd\"일\""),
    ("C3", 45000, None),  # a plain number that is no date
    ("D3", "줄1\n줄2\r", None),
    ("B4", datetime.date(2022, 5, 6), "mm-dd-yy"),  # a built-in date format (id 14)
    ("C4", datetime.time(13, 4, 5), "h:mm:ss"),  # a built-in time format (id 21)
    ("Q2", "x\ry", None),
    ("P7", "마지막", None),
]


def col_index(ref):
    letters = "".join(ch for ch in ref if ch.isalpha())
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n - 1, int("".join(ch for ch in ref if ch.isdigit())) - 1


def write_xlsx():
    import openpyxl
    wb = openpyxl.Workbook()
    cover = wb.active
    cover.title = "표지"
    cover["A1"] = "이 시트는 읽지 않습니다"
    ws = wb.create_sheet("고객")
    for ref, value, fmt in CELLS:
        ws[ref] = value
        if fmt:
            ws[ref].number_format = fmt
    ws["Q2"] = "x_x000D_y"  # how Excel keeps a CR in xlsx
    ws["R2"] = "a\tb\\c"
    ws["S2"] = "=1+2"  # openpyxl saves no result; gnumeric computes it when converting
    ws["T2"] = "=1/0"
    wb.active = 1
    cover.sheet_view.tabSelected = False
    ws.sheet_view.tabSelected = True
    wb.save(path("openpyxl.xlsx"))

    wide = openpyxl.Workbook()
    for c in range(150):
        wide.active.cell(row=1, column=c + 1, value="c%d" % (c + 1))
    wide.save(path("wide.xlsx"))

    far = openpyxl.Workbook()
    far.active["CV1048576"] = "멀리"  # a sparse sheet a million rows long
    far.save(path("far.xlsx"))


def write_xlsxwriter():
    # As Excel writes: shared strings, rich text, a CR kept as _x000D_, formulas with their
    # results; and the 1904 date system.
    import xlsxwriter
    wb = xlsxwriter.Workbook(path("xlsxwriter.xlsx"), {"date_1904": True, "strings_to_numbers": False})
    cover = wb.add_worksheet("표지")
    cover.write("A1", "이 시트는 읽지 않습니다")
    ws = wb.add_worksheet("고객")
    for ref, value, fmt in CELLS:
        style = wb.add_format({"num_format": fmt}) if fmt else None
        if isinstance(value, (datetime.date, datetime.datetime, datetime.time)):
            ws.write_datetime(ref, value, style)
        elif isinstance(value, str):
            ws.write_string(ref, value, style)
        else:
            ws.write(ref, value, style)
    bold = wb.add_format({"bold": True})
    ws.write_rich_string("R2", "a\t", bold, "b\\", "c")
    ws.write_formula("S2", "=1+2", None, 3)
    ws.write_formula("T2", "=1/0", None, "#DIV/0!")
    ws.activate()
    wb.close()


def write_xls():
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    cover = wb.add_sheet("표지")
    cover.write(0, 0, "이 시트는 읽지 않습니다")
    ws = wb.add_sheet("고객")
    for ref, value, fmt in CELLS:
        c, r = col_index(ref)
        if isinstance(value, str) and len(value) > 255 * 4:
            value = value[:200]  # BIFF8 cells hold short texts only; the long case is xlsx's
        style = xlwt.easyxf(num_format_str=fmt) if fmt else xlwt.Style.default_style
        ws.write(r, c, value, style)
    wb.set_active_sheet(1)
    cover.set_selected(False)
    ws.set_selected(True)
    wb.save(path("xlwt.xls"))


def write_ods():
    from odf.opendocument import OpenDocumentSpreadsheet
    from odf.table import Table, TableRow, TableCell
    from odf.text import P
    from odf.config import ConfigItemSet, ConfigItemMapIndexed, ConfigItemMapEntry, ConfigItem

    doc = OpenDocumentSpreadsheet()
    cover = Table(name="표지")
    row = TableRow()
    cell = TableCell(valuetype="string")
    cell.addElement(P(text="이 시트는 읽지 않습니다"))
    row.addElement(cell)
    cover.addElement(row)
    doc.spreadsheet.addElement(cover)

    grid = {}
    for ref, value, fmt in CELLS:
        c, r = col_index(ref)
        grid[(r, c)] = value
    table = Table(name="고객")
    rows = max(r for r, _ in grid) + 1
    for r in range(rows):
        tr = TableRow()
        cols = max([c for rr, c in grid if rr == r] or [-1]) + 1
        for c in range(cols):
            v = grid.get((r, c))
            if v is None:
                tc = TableCell()
            elif isinstance(v, bool):
                tc = TableCell(valuetype="boolean", booleanvalue="true" if v else "false")
                tc.addElement(P(text="TRUE" if v else "FALSE"))
            elif isinstance(v, datetime.time):
                tc = TableCell(valuetype="time", timevalue=v.strftime("PT%HH%MM%SS"))
                tc.addElement(P(text=str(v)))
            elif isinstance(v, datetime.datetime):
                tc = TableCell(valuetype="date", datevalue=v.strftime("%Y-%m-%dT%H:%M:%S"))
                tc.addElement(P(text=str(v)))
            elif isinstance(v, datetime.date):
                tc = TableCell(valuetype="date", datevalue=v.isoformat())
                tc.addElement(P(text=v.isoformat()))
            elif isinstance(v, (int, float)):
                kind = "percentage" if (r, c) == (1, 3) else "float"
                tc = TableCell(valuetype=kind, value=repr(v))
                tc.addElement(P(text=str(v)))
            else:
                tc = TableCell(valuetype="string")
                for i, line in enumerate(v.replace("\r\n", "\n").split("\n")):
                    tc.addElement(P(text=line))
            tr.addElement(tc)
        table.addElement(tr)
    doc.spreadsheet.addElement(table)

    views = ConfigItemSet(name="ooo:view-settings")
    indexed = ConfigItemMapIndexed(name="Views")
    entry = ConfigItemMapEntry()
    item = ConfigItem(name="ActiveTable", type="string")
    item.addText("고객")
    entry.addElement(item)
    indexed.addElement(entry)
    views.addElement(indexed)
    doc.settings.addElement(views)
    doc.save(path("odfpy.ods"))


def write_ods_repeats():
    # ODS folds equal rows and cells into one with a count; spreadsheet programs end a table
    # with a million empty rows folded so.
    from odf.opendocument import OpenDocumentSpreadsheet
    from odf.table import Table, TableRow, TableCell
    from odf.text import P
    doc = OpenDocumentSpreadsheet()
    table = Table(name="반복")
    row = TableRow(numberrowsrepeated=3)
    cell = TableCell(valuetype="float", value="7", numbercolumnsrepeated=2)
    cell.addElement(P(text="7"))
    row.addElement(cell)
    row.addElement(TableCell(numbercolumnsrepeated=16382))
    table.addElement(row)
    empty = TableRow(numberrowsrepeated=1048573)
    empty.addElement(TableCell(numbercolumnsrepeated=16384))
    table.addElement(empty)
    doc.spreadsheet.addElement(table)
    doc.save(path("repeats.ods"))


def convert_with_gnumeric():
    # Files as another spreadsheet program writes them.
    for target, exporter in (("gnumeric.xlsx", "Gnumeric_Excel:xlsx2"), ("gnumeric.xls", "Gnumeric_Excel:excel_biff8"),
                             ("gnumeric.ods", "Gnumeric_OpenCalc:odf")):
        subprocess.run(["ssconvert", "-T", exporter, path("openpyxl.xlsx"), path(target)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write_formulas():
    # Formulas whose cells carry a date format, as gnumeric saves them with their results: the
    # result is a date like a plain date cell beside it.
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    for ref, value, fmt in (("A1", "=DATE(2024,3,15)", "yyyy-mm-dd"),
                            ("B1", "=DATE(2024,3,15)+0.5", "yyyy-mm-dd hh:mm:ss"),
                            ("C1", "=1+2", None),
                            ("D1", datetime.date(2024, 3, 15), "yyyy-mm-dd")):
        ws[ref] = value
        if fmt:
            ws[ref].number_format = fmt
    wb.save(path("formulas-source.xlsx"))
    for target, exporter in (("formulas.xls", "Gnumeric_Excel:excel_biff8"), ("formulas.xlsx", "Gnumeric_Excel:xlsx2"),
                             ("formulas.ods", "Gnumeric_OpenCalc:odf")):
        subprocess.run(["ssconvert", "-T", exporter, path("formulas-source.xlsx"), path(target)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write_csv():
    rows = [["이름", "전화", "메모"], ["홍길동", "01012345678", "여러\r\n줄"], ["김철수", "007", "끝 "]]
    for name, encoding in (("utf8.csv", "utf-8"), ("utf8bom.csv", "utf-8-sig"), ("cp949.csv", "cp949")):
        with open(path(name), "w", encoding=encoding, newline="") as f:
            csv.writer(f).writerows(rows)


def write_renamed():
    # The content decides, not the name.
    shutil.copy(path("openpyxl.xlsx"), path("renamed.xls"))
    shutil.copy(path("xlwt.xls"), path("renamed.ods"))
    shutil.copy(path("odfpy.ods"), path("renamed.xlsx"))
    shutil.copy(path("cp949.csv"), path("list.txt"))


def write_broken():
    with open(path("openpyxl.xlsx"), "rb") as f:
        good = f.read()
    with open(path("truncated.xlsx"), "wb") as f:
        f.write(good[: len(good) // 2])
    with open(path("xlwt.xls"), "rb") as f:
        xls = f.read()
    with open(path("truncated.xls"), "wb") as f:
        f.write(xls[:1536])
    open(path("empty.xlsx"), "wb").close()
    import openpyxl
    openpyxl.Workbook().save(path("blank.xlsx"))  # a workbook whose sheet holds nothing
    with open(path("blank.csv"), "w") as f:
        f.write("\n\n,,\n")
    with zipfile.ZipFile(path("letter.docx"), "w") as z:  # an Office package that is no workbook
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("_rels/.rels", '<Relationships><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
                   'officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr("word/document.xml", "<document><body/></document>")
    rnd = random.Random(9)
    with open(path("noise.bin"), "wb") as f:
        f.write(bytes(rnd.randrange(256) for _ in range(4096)))
    with open(path("page.xls"), "w", encoding="utf-8") as f:
        f.write("<html><body><table><tr><td>1</td></tr></table></body></html>\n")
    with zipfile.ZipFile(path("notes.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("readme.txt", "hello")
    # A password-protected zip of a real xlsx's parts.
    parts = os.path.join(out, "parts")
    os.makedirs(parts, exist_ok=True)
    with zipfile.ZipFile(path("openpyxl.xlsx")) as z:
        z.extractall(parts)
        names = z.namelist()
    if os.path.exists(path("locked.xlsx")):
        os.remove(path("locked.xlsx"))
    subprocess.run(["zip", "-q", "-P", "secret", path("locked.xlsx")] + names, cwd=parts, check=True)
    # A container that lies: its directory says the sheet inflates to 100 bytes, it gives 32 MB.
    with zipfile.ZipFile(path("liar.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        for name in names:
            if not name.startswith("xl/worksheets/"):
                z.writestr(name, open(os.path.join(parts, name), "rb").read())
        z.writestr("xl/worksheets/sheet1.xml", b"<a/>")
        z.writestr("xl/worksheets/sheet2.xml", b"<worksheet>" + b" " * (32 << 20) + b"</worksheet>")
    with open(path("liar.xlsx"), "r+b") as f:
        data = bytearray(f.read())
        name = b"xl/worksheets/sheet2.xml"
        at = 0
        while True:
            at = data.find(name, at + 1)
            if at < 0:
                break
            if data[at - 30:at - 26] == b"PK\x03\x04":
                data[at - 8:at - 4] = (100).to_bytes(4, "little")  # local header: inflated size
            if data[at - 46:at - 42] == b"PK\x01\x02":
                data[at - 22:at - 18] = (100).to_bytes(4, "little")  # central directory
        f.seek(0)
        f.write(data)
    # A decompression bomb: 256 MB of blanks as the sheet, a few hundred kilobytes stored.
    with zipfile.ZipFile(path("bomb.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        for name in names:
            if not name.startswith("xl/worksheets/"):
                z.writestr(name, open(os.path.join(parts, name), "rb").read())
        with z.open("xl/worksheets/sheet2.xml", "w", force_zip64=True) as sheet:
            block = b" " * (1 << 20)
            for _ in range(256):
                sheet.write(block)


write_xlsx()
write_xlsxwriter()
write_xls()
write_ods()
write_ods_repeats()
convert_with_gnumeric()
write_formulas()
write_csv()
write_renamed()
write_broken()
