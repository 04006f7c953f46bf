#!/usr/bin/env python3
"""html_page.py PAGE.html: reads the night's page as a browser would find it, and prints
  row CELL<TAB>CELL...<TAB>LINK   each row of the table: its cells' text and where its name links
  picture ID<TAB>FILE             each section: its id and the picture it shows, as a file name
or, on standard error with status 1, what is wrong with it: no doctype, an element closed that is
not open or left open, an id twice, a link to no id, anything fetched from elsewhere, or a picture
that is not beside the page."""
import os
import sys
from html.parser import HTMLParser
from urllib.parse import unquote_to_bytes

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.doctype = False
        self.open = []
        self.wrong = []
        self.ids, self.links, self.rows, self.pictures = [], [], [], []
        self.row = None
        self.cell = None
        self.section = None

    def handle_decl(self, decl):
        self.doctype = self.doctype or decl.lower() == "doctype html"

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag not in VOID:
            self.open.append(tag)
        if "id" in attrs:
            self.ids.append(attrs["id"])
        for name in ("src", "href", "data"):
            value = attrs.get(name) or ""
            if ":" in value.split("/")[0] or value.startswith("//"):
                self.wrong.append("fetched from elsewhere: " + value)
        if tag in ("link", "script", "img", "iframe"):
            self.wrong.append("a <%s> element" % tag)
        if tag == "a" and attrs.get("href", "").startswith("#"):
            self.links.append(attrs["href"][1:])
            if self.row is not None:
                self.row[1] = attrs["href"][1:]
        if tag == "tr" and "tbody" in self.open:
            self.row = [[], ""]
        if tag == "td" and self.row is not None:
            self.cell = ""
        if tag == "section":
            self.section = attrs.get("id", "")
        if tag == "object":
            self.pictures.append((self.section, attrs.get("data", "")))

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.wrong.append("</%s> closes %s" % (tag, self.open[-1] if self.open else "nothing"))
            return
        self.open.pop()
        if tag == "td" and self.row is not None:
            self.row[0].append(self.cell)
            self.cell = None
        if tag == "tr" and self.row is not None:
            self.rows.append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def main():
    path = sys.argv[1]
    page = Page()
    page.feed(open(path, encoding="utf-8").read())
    page.close()
    wrong = page.wrong + ["left open: <%s>" % tag for tag in page.open]
    if not page.doctype:
        wrong.append("no <!DOCTYPE html>")
    wrong += ["id %s twice" % i for i in set(page.ids) if page.ids.count(i) > 1]
    wrong += ["a link to #%s, which is no id" % link for link in page.links if link not in page.ids]
    folder = os.path.dirname(os.path.abspath(path)).encode()
    for section, data in page.pictures:
        if not os.path.isfile(os.path.join(folder, unquote_to_bytes(data))):
            wrong.append("no picture beside the page: " + data)
    if wrong:
        sys.exit("\n".join(wrong))
    out = ""
    for cells, link in page.rows:
        out += "row " + "\t".join(cells + [link]) + "\n"
    for section, data in page.pictures:
        out += "picture %s\t%s\n" % (section, os.fsdecode(unquote_to_bytes(data)))
    sys.stdout.buffer.write(out.encode("utf-8", "surrogateescape"))


main()
