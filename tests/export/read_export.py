#!/usr/bin/python3
"""Prints an export's rows as one JSON list of lists of texts, as a spreadsheet user's tools read
them: a CSV file through the csv module (it must start with the UTF-8 byte order mark), an XLSX
file through openpyxl (numbers as their decimal text, empty cells as "")."""
import csv
import json
import sys


def read_csv(path):
    with open(path, 'rb') as f:
        if f.read(3) != b'\xef\xbb\xbf':
            sys.exit('no byte order mark')
    with open(path, newline='', encoding='utf-8-sig') as f:
        return [row for row in csv.reader(f)]


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path, read_only=True)
    sheet = book.worksheets[0]
    rows = []
    for values in sheet.iter_rows(values_only=True):
        rows.append(['' if v is None else str(v) for v in values])
    return rows


path = sys.argv[1]
rows = read_xlsx(path) if path.endswith('.xlsx') else read_csv(path)
json.dump({'sheets': 1, 'rows': rows}, sys.stdout, ensure_ascii=False)
