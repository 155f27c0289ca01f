#!/usr/bin/env python3
# Writes the encoded documents of the XML tests and their expected text with Python's codecs.
#
# foundation/xml/tests/data/xml/ receives, for every encoding the parser reads, a small document
# with its expected event list (<name>.xml, <name>.events), and the whole JIS X 0208 table in
# Shift_JIS and EUC-JP with the UTF-8 text they must load as. Run once from the repository root.
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "foundation", "xml", "tests", "data", "xml")

# The parser's own choices where Unicode mappings of JIS X 0208 differ.
CHOICES = {0x815F: 0xFF3C, 0x8160: 0x301C, 0x8161: 0x2016, 0x817C: 0x2212, 0x8191: 0xA2, 0x8192: 0xA3, 0x81CA: 0xAC}


def escape(text):
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20:
            out.append("\\x%02X" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


def write(name, data, events):
    with open(os.path.join(OUT, name + ".xml"), "wb") as f:
        f.write(data)
    with open(os.path.join(OUT, name + ".events"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(events) + "\n")


def small_documents():
    text = "\u65e5\u672c\u8a9e \uff71\uff72 \u3042\u3044 \\ ~ \uff3c\u301c"
    value = "\u5024 \u3000x"
    body = '<r a="%s">%s</r>' % (value, text)
    for name, codec, label in (("encoding-shift-jis", "shift_jis", "Shift_JIS"), ("encoding-euc-jp", "euc_jp", "EUC-JP")):
        doc = '<?xml version="1.0" encoding="%s"?>' % label + body
        write(name, doc.encode(codec), [
            "decl 1.0 %s" % label,
            'start r a="%s" ns=0' % escape(value),
            'text "%s"' % escape(text),
            "end r",
            "enddoc",
        ])
    # UTF-16 in both byte orders, with and without byte-order mark, with a character above U+FFFF.
    text16 = "\u00e9t\u00e9 \U0001F600 \u4e2d"
    body16 = '<r a="\U00010348">%s</r>' % text16
    for name, codec, bom, label in (
        ("encoding-utf16le-bom", "utf-16-le", b"\xff\xfe", "UTF-16"),
        ("encoding-utf16be-bom", "utf-16-be", b"\xfe\xff", "UTF-16"),
        ("encoding-utf16le", "utf-16-le", b"", "UTF-16LE"),
        ("encoding-utf16be", "utf-16-be", b"", "UTF-16BE"),
    ):
        doc = '<?xml version="1.0" encoding="%s"?>' % label + body16
        write(name, bom + doc.encode(codec), [
            "decl 1.0 %s" % label,
            'start r a="\U00010348" ns=0',
            'text "%s"' % escape(text16),
            "end r",
            "enddoc",
        ])
    # A UTF-16 document with a byte-order mark needs no declaration.
    write("encoding-utf16le-bare", b"\xff\xfe" + "<r>\u00e9</r>".encode("utf-16-le"),
          ["start r ns=0", 'text "\u00e9"', "end r", "enddoc"])


def jis_table():
    sjis = bytearray()
    euc = bytearray()
    text = []
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xF0)):
        for trail in range(0x40, 0xFD):
            code = (lead << 8) | trail
            try:
                ch = bytes([lead, trail]).decode("shift_jis")
            except UnicodeDecodeError:
                continue
            sjis += bytes([lead, trail])
            text.append(chr(CHOICES.get(code, ord(ch))))
    # The NEC special characters take the values of code page 932.
    for code in range(0x8740, 0x879D):
        try:
            ch = bytes([code >> 8, code & 0xFF]).decode("cp932")
        except UnicodeDecodeError:
            continue
        sjis += bytes([code >> 8, code & 0xFF])
        text.append({0x879B: "\u22c2", 0x879C: "\u22c3"}.get(code, ch))
    sjis_text = "".join(text)
    # EUC-JP: every JIS X 0208 position Python's euc_jp codec maps, and the half-width katakana.
    euc_text = []
    for row in range(0xA1, 0xFF):
        for cell in range(0xA1, 0xFF):
            try:
                ch = bytes([row, cell]).decode("euc_jp")
            except UnicodeDecodeError:
                continue
            euc += bytes([row, cell])
            euc_text.append(ch)
    for b in range(0xA1, 0xE0):
        euc += bytes([0x8E, b])
        euc_text.append(bytes([0x8E, b]).decode("euc_jp"))
    head = '<?xml version="1.0" encoding="%s"?><t>'
    with open(os.path.join(OUT, "jis0208-shift-jis.bin"), "wb") as f:
        f.write((head % "Shift_JIS").encode("ascii") + bytes(sjis) + b"</t>")
    with open(os.path.join(OUT, "jis0208-shift-jis.utf8"), "wb") as f:
        f.write(sjis_text.encode("utf-8"))
    with open(os.path.join(OUT, "jis0208-euc-jp.bin"), "wb") as f:
        f.write((head % "EUC-JP").encode("ascii") + bytes(euc) + b"</t>")
    with open(os.path.join(OUT, "jis0208-euc-jp.utf8"), "wb") as f:
        f.write("".join(euc_text).encode("utf-8"))


def main():
    os.makedirs(OUT, exist_ok=True)
    small_documents()
    jis_table()


if __name__ == "__main__":
    main()
