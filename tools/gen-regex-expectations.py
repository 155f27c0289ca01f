#!/usr/bin/env python3
"""Prints the pattern table of foundation/system/tests/RNBoostWrapperTest.cpp: every pattern and
text with the answer of GNU grep -E -x in the C locale, the independent matcher that the
table is checked against. Run it again after changing the cases and paste its output."""
import subprocess

IPV4_OCTET = "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|0[1-9][0-9]|[1-9][0-9]|00[0-9]|0[0-9]|[0-9])"
IPV4_DOTTED = "(" + IPV4_OCTET + "\\.){3}" + IPV4_OCTET
CORE_OCTET = "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])"
CORE_IPV4 = "(" + CORE_OCTET + "\\.){3}" + CORE_OCTET

CASES = [
    ("[ -~]{0,20}", ["", "password", "p" * 20, "p" * 21, "tab\there", "caf\xc3\xa9", "~ !{}"]),
    ("(4006|6[0-9][0-9][0-9])", ["4006", "6000", "6999", "5000", "40060", "x4006", "600", "4006 "]),
    ("(100(1|3|4|5|8)|101(1|2|3|7|8|9)|1020|[3-4][0-9][0-9][0-9]|6[0-9][0-9][0-9])",
     ["1001", "1002", "1013", "1014", "1020", "1021", "3999", "4500", "5000", "6123", "10011", ""]),
    ("[uU][sS][bB][0-9]{3}", ["USB007", "usb123", "UsB999", "USB07", "USB0071", "XUSB007", "USBabc"]),
    ("[0-9a-fA-F]{12}", ["0123456789ab", "0123456789AB", "0123456789a", "0123456789abc", "0123456789ag"]),
    (IPV4_DOTTED, ["192.168.0.1", "0.0.0.0", "255.255.255.255", "256.1.1.1", "1.2.3", "1.2.3.4.5",
                   "001.002.003.004", "0001.1.1.1", "a.b.c.d", "1.2.3.4 ", " 1.2.3.4", "099.1.1.1",
                   "1.2.3.260", "1a2.3.4.5", "1.2.3.", ""]),
    (CORE_IPV4, ["10.0.0.1", "01.2.3.4", "255.255.255.254", "1.2.3.4/24"]),
    (CORE_IPV4 + "/(3[0-2]|[1-2][0-9]|[0-9])", ["1.2.3.4/24", "1.2.3.4/33", "1.2.3.4/0", "1.2.3.4/"]),
    (CORE_IPV4 + "," + CORE_IPV4, ["10.0.0.1,255.255.255.0", "10.0.0.1,", "10.0.0.1"]),
    ("\\$\\([0-9]+(,[0-9]{1,})*\\)", ["$(1)", "$(12,3)", "$(1,2,3)", "$()", "$(1,)", "$(a)", "$(1)x", "$1"]),
    ("%[0-9]", ["%1", "%a", "%12"]),
    ("[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]\\.FY[0-9][0-9]",
     ["01.02.AB15xC.FY21", "01.02.AB32xC.FY21", "01.02.AB15xD.FY21", "01.02.AB15x9.FY21",
      "01.02.AB15x:.FY21", "01.02.AB15x@.FY21", "01x02.AB15xC.FY21", "01.02.AB15xC.FY2"]),
    ("[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]\\.FY[0-9][0-9]", ["AB310C.FY99", "AB310c.FY99"]),
    ("[0-9a-zA-Z]{1,}\\.[0-9a-zA-Z]{2}(0[0-9]|[1-2][0-9]|3[0-1])[0-9a-zA-Z][0-C]",
     ["A.AB310C", "ABC.AB310C", ".AB310C", "A.B.AB310C"]),
    # Wildcards as the firmware package check turns them into expressions.
    (".*\\.FY2.", ["01.02.FY21", ".FY2x", "01.02.FY2", "01x02FY21"]),
    ("ABC\\+.*", ["ABC+", "ABC+DEF", "ABCDEF", "ABC"]),
    ("1\\.0.", ["1.0a", "1.0", "1x0a"]),
    (".*", ["", "anything at all"]),
    # The remaining constructs of the dialect.
    ("a{2,}", ["a", "aa", "aaaaa"]),
    ("a{,2}b", ["b", "aab", "aaab"]),
    ("(ab|cd)*", ["", "abcdab", "abc"]),
    ("x+y?", ["x", "xxxy", "y", "xyy"]),
    ("a|b|", ["", "a", "ab"]),
    ("\\(x\\)\\$", ["(x)$", "x"]),
    ("[]a-]+", ["]-a", "b"]),
    ("[^0-9]*", ["abc", "a1"]),
    ("[[:digit:][:upper:]]{3}", ["1A9", "1a9"]),
    ("a{", ["a{", "a"]),
    ("^ab$", ["ab", "abc"]),
    ("(a|ab)(c|bcd)(d*)", ["abcd", "acd", "abcdd"]),
    ("(a*)*b", ["aaab", "aaa"]),
    ("", ["", "a"]),
]


def grep_answers(pattern, texts):
    data = "".join(t + "\n" for t in texts).encode("latin-1")
    result = subprocess.run(["grep", "-E", "-x", "-n", "-e", pattern], input=data, capture_output=True,
                            env={"LC_ALL": "C"})
    if result.returncode == 2:
        raise SystemExit("grep refused " + pattern)
    lines = {int(line.split(b":")[0]) for line in result.stdout.splitlines()}
    return [(i + 1) in lines for i in range(len(texts))]


def c_text(text):
    out = ""
    for i, ch in enumerate(text):
        if ch in "\\\"":
            out += "\\" + ch
        elif ch == "\t":
            out += "\\t"
        elif ord(ch) >= 0x80:
            out += "\\x%02x" % ord(ch)
            if i + 1 < len(text) and text[i + 1] in "0123456789abcdefABCDEF":
                out += '" "'
        else:
            out += ch
    return '"' + out + '"'


# The long address patterns appear in the test as the macros that spell them.
NAMES = [(IPV4_DOTTED, "RN_DOTTED_QUAD"), (CORE_IPV4, "RN_CORE_IPV4")]


def c_pattern(pattern):
    for text, name in NAMES:
        if pattern == text:
            return name
        if pattern.startswith(text):
            rest = pattern[len(text):]
            for text2, name2 in NAMES:
                if rest.endswith(text2):
                    return name + " " + c_text(rest[:-len(text2)]) + " " + name2
            return name + " " + c_text(rest)
    return c_text(pattern)


for pattern, texts in CASES:
    for text, answer in zip(texts, grep_answers(pattern, texts)):
        print("    {%s, %s, %s}," % (c_pattern(pattern), c_text(text), "true" if answer else "false"))
