"""Writes a text-heavy A4 page (about 2,000 characters of Japanese and Latin in the IPA fonts)
as plain SVG and as a document for the viewer, for whole-process comparisons of the viewer's
PDF output with rsvg-convert on the same content.

usage: text_page.py <folder> [pages]
Writes <folder>/page.svg (one page) and <folder>/doc.xml (the page repeated `pages` times,
default 1, A4 portrait).
"""
import os
import sys

folder = sys.argv[1]
pages = int(sys.argv[2]) if len(sys.argv) > 2 else 1
os.makedirs(folder, exist_ok=True)

japanese = ("納品書のご案内。いつもご利用いただき誠にありがとうございます。"
            "下記の通り納品いたしますのでご確認ください。"
            "お届け先：東京都千代田区丸の内一丁目二番三号　株式会社サンプル商事　御中。")
latin = ("Delivery slip No. 2026-1217-0042: 3 x Item A-100 (12.50), 1 x Item B-220 (7.80), "
         "shipped by ground; questions to support@example.com, thank you. ")

lines = []
y = 20
count = 0
row = 0
while count < 2000:
    if row % 2 == 0:
        text, family, size = japanese[: 34], "IPAGothic", 5.5
        japanese = japanese[34:] + japanese[:34]
    else:
        text, family, size = latin[:62], "IPAMincho" if row % 4 == 1 else "IPAGothic", 5
        latin = latin[62:] + latin[:62]
    text = text.replace("&", "&amp;").replace("<", "&lt;")
    lines.append(f'  <text x="12" y="{y}" font-family="{family}" font-size="{size}">{text}</text>')
    count += len(text)
    y += 7.6
    row += 1

svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="210mm" height="297mm" '
       'viewBox="0 0 210 297">\n' + "\n".join(lines) + "\n</svg>\n")
with open(os.path.join(folder, "page.svg"), "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n' + svg)
with open(os.path.join(folder, "doc.xml"), "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<vyr paper-type="A4" title="Text">\n')
    for _ in range(pages):
        f.write("<page>" + svg + "</page>\n")
    f.write("</vyr>\n")
print(count, "characters,", row, "lines")
