"""SLPv2 wire format (RFC 2608): the header, Attribute Requests and Replies, attribute lists."""

import re
import struct
from dataclasses import dataclass

VERSION = 2
ATTR_RQST = 6
ATTR_RPLY = 7
FLAG_MCAST = 0x20  # the R flag: the request went by multicast
HEADER_FIXED = 14

# Error codes of replies.
OK = 0
LANGUAGE_NOT_SUPPORTED = 1
PARSE_ERROR = 2
SCOPE_NOT_SUPPORTED = 4
AUTHENTICATION_UNKNOWN = 5

# Characters that attribute values escape as \XX, besides the control characters.
RESERVED = set("(),\\!<=>~")


class SlpError(ValueError):
    """A message that does not follow the SLPv2 framing."""


@dataclass
class Header:
    version: int
    function: int
    length: int
    flags: int
    reserved: int
    next_ext: int
    xid: int
    language: str

    @property
    def size(self):
        return HEADER_FIXED + len(self.language.encode("utf-8", "surrogateescape"))

    def describe(self):
        return {"version": self.version, "function": self.function, "length": self.length,
                "flags": "%02X" % self.flags, "reserved": self.reserved,
                "nextExt": self.next_ext, "xid": self.xid, "language": self.language}


def _u24(value):
    return struct.pack(">I", value & 0xFFFFFF)[1:]


def build_header(function, body_len, xid, language="en", flags=0, next_ext=0, version=VERSION,
                 length=None, reserved=0):
    lang = language.encode("utf-8")
    total = HEADER_FIXED + len(lang) + body_len
    return (bytes([version & 0xFF, function & 0xFF]) + _u24(total if length is None else length)
            + bytes([flags & 0xFF, reserved & 0xFF]) + _u24(next_ext)
            + struct.pack(">HH", xid & 0xFFFF, len(lang)) + lang)


def parse_header(data):
    if len(data) < HEADER_FIXED:
        raise SlpError("%d bytes, shorter than the SLP header" % len(data))
    (tag_len,) = struct.unpack(">H", data[12:14])
    if len(data) < HEADER_FIXED + tag_len:
        raise SlpError("the language tag runs beyond the datagram")
    return Header(data[0], data[1], int.from_bytes(data[2:5], "big"), data[5], data[6],
                  int.from_bytes(data[7:10], "big"), struct.unpack(">H", data[10:12])[0],
                  bytes(data[14:14 + tag_len]).decode("utf-8", "surrogateescape"))


def _string(text):
    raw = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    return struct.pack(">H", len(raw)) + raw


def _read_string(data, pos, what):
    if pos + 2 > len(data):
        raise SlpError("no length of the %s" % what)
    (n,) = struct.unpack(">H", data[pos:pos + 2])
    if pos + 2 + n > len(data):
        raise SlpError("the %s runs beyond the message" % what)
    return bytes(data[pos + 2:pos + 2 + n]).decode("utf-8", "surrogateescape"), pos + 2 + n


def build_attr_request(xid, url, tags="", scopes="DEFAULT", language="en", pr_list="", spi="",
                       flags=FLAG_MCAST):
    body = _string(pr_list) + _string(url) + _string(scopes) + _string(tags) + _string(spi)
    return build_header(ATTR_RQST, len(body), xid, language, flags) + body


@dataclass
class AttrRequest:
    header: Header
    pr_list: str
    url: str
    scopes: str
    tags: str
    spi: str

    def describe(self):
        return {"prList": self.pr_list, "url": self.url, "scopes": self.scopes,
                "tags": self.tags, "spi": self.spi}


def parse_attr_request(data):
    """An Attribute Request; SlpError when its framing is wrong."""
    header = parse_header(data)
    if header.length != len(data):
        raise SlpError("the length field says %d, the datagram holds %d" % (header.length, len(data)))
    pos = header.size
    fields = []
    for what in ("previous responder list", "URL", "scope list", "tag list", "SPI"):
        value, pos = _read_string(data, pos, what)
        fields.append(value)
    return AttrRequest(header, *fields)


def build_attr_reply(xid, attr_list, language="en", error=OK, auth_count=0, flags=0):
    """An Attribute Reply; auth_count None leaves out the count of authentication blocks."""
    raw = attr_list.encode("utf-8") if isinstance(attr_list, str) else bytes(attr_list)
    body = struct.pack(">HH", error, len(raw)) + raw
    if auth_count is not None:
        body += bytes([auth_count & 0xFF])
    return build_header(ATTR_RPLY, len(body), xid, language, flags) + body


def parse_attr_reply(data):
    """(header, error code, attribute list text, count of authentication blocks or None)."""
    header = parse_header(data)
    pos = header.size
    if pos + 2 > len(data):
        raise SlpError("no error code")
    (error,) = struct.unpack(">H", data[pos:pos + 2])
    if error and pos + 2 == len(data):
        return header, error, "", None
    attrs, pos = _read_string(data, pos + 2, "attribute list")
    auth = data[pos] if pos < len(data) else None
    return header, error, attrs, auth


def escape(text):
    """An attribute value with the reserved and control characters as \\XX."""
    return "".join("\\%02X" % ord(ch) if ord(ch) < 0x20 or ord(ch) == 0x7F or ch in RESERVED
                   else ch for ch in str(text))


def opaque(raw):
    return "\\FF" + "".join("\\%02X" % b for b in bytes(raw))


def format_value(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    return escape(value)


def split_tags(text):
    """The items of a tag list: commas split it, except inside {...}."""
    items, depth, current = [], 0, ""
    for ch in text:
        if ch == "{":
            depth += 1
        elif ch == "}":
            depth = max(0, depth - 1)
        if ch == "," and depth == 0:
            items.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip() or items:
        items.append(current.strip())
    return [i for i in items if i]


def tag_matches(pattern, tag):
    """RFC 2608 tag matching: case-insensitive, '*' matches any run of characters."""
    regex = ".*".join(re.escape(part) for part in pattern.split("*"))
    return re.fullmatch(regex, tag, re.IGNORECASE | re.DOTALL) is not None
