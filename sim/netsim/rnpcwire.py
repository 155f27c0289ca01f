"""RNPC wire format: the 14-byte header, the typed payload fields and the payload protection."""

import base64
import hashlib
import ipaddress
import struct
from dataclasses import dataclass

from .arc4 import ARC4
from .simcore import DescriptionError

MAGIC = b"KORVA"
HEADER_LEN = 14

# Shared with the devices: the factory ARC4 key (32 ASCII digits, all used as the RC4 key)
# and the eight rotation counts of the MAC-keyed word scramble, picked by the key's low three
# bits. Both are settings: a description or the command line may replace them.
DEFAULT_ARC4_KEY = "73920461858207314692057381649028"
DEFAULT_ROTATION_TABLE = (5, 11, 3, 14, 7, 1, 9, 12)

PROTECTION_NONE, PROTECTION_SCRAMBLE, PROTECTION_ARC4 = 0, 1, 2
PROTECTION_NAMES = {"none": PROTECTION_NONE, "scramble": PROTECTION_SCRAMBLE, "arc4": PROTECTION_ARC4}


class DecodeError(ValueError):
    """A payload that does not follow its field layout."""


@dataclass
class ProtocolSettings:
    arc4_key: bytes = DEFAULT_ARC4_KEY.encode("ascii")
    rotation_table: tuple = DEFAULT_ROTATION_TABLE

    @classmethod
    def from_description(cls, desc, arc4_key=None):
        key = arc4_key if arc4_key is not None else desc.get("arc4Key", DEFAULT_ARC4_KEY)
        table = tuple(desc.get("rotationTable", DEFAULT_ROTATION_TABLE))
        if len(key) == 0:
            raise DescriptionError("arc4Key must not be empty")
        if len(table) != 8 or any(not isinstance(r, int) or not 0 <= r < 16 for r in table):
            raise DescriptionError("rotationTable must hold eight counts from 0 to 15")
        return cls(key.encode("latin-1"), table)


# ---------------------------------------------------------------------------------------------
# Header

@dataclass
class Header:
    magic: bytes
    packet_type: int
    device_type: int
    device_number: int
    function: bytes
    result: int
    length: int

    @property
    def function_text(self):
        return self.function.hex().upper()

    def describe(self):
        return {
            "magic": self.magic.decode("latin-1"),
            "packetType": chr(self.packet_type),
            "deviceType": "%02X" % self.device_type,
            "deviceNumber": "%02X" % self.device_number,
            "function": self.function_text,
            "result": "%04X" % self.result,
            "length": self.length,
        }


def parse_header(data):
    """The header of a datagram, or None when it holds fewer than 14 bytes."""
    if len(data) < HEADER_LEN:
        return None
    result, length = struct.unpack(">HH", data[10:14])
    return Header(bytes(data[0:5]), data[5], data[6], data[7], bytes(data[8:10]), result, length)


def make_packet(packet_type, device_type, device_number, function, result, payload,
                length=None, magic=MAGIC):
    """A whole packet; the length field says len(payload) unless given."""
    if isinstance(packet_type, str):
        packet_type = ord(packet_type)
    if length is None:
        length = len(payload)
    return (bytes(magic) + bytes([packet_type & 0xFF, device_type & 0xFF, device_number & 0xFF])
            + bytes(function) + struct.pack(">HH", result & 0xFFFF, length & 0xFFFF) + bytes(payload))


def hex_byte(text, what):
    try:
        value = int(str(text), 16)
    except ValueError:
        raise DescriptionError("%s: %r is not hexadecimal" % (what, text)) from None
    if not 0 <= value <= 0xFF or len(str(text)) != 2:
        raise DescriptionError("%s: %r is not two hex digits" % (what, text))
    return value


def hex_word(text, what):
    text = str(text)
    if len(text) != 4:
        raise DescriptionError("%s: %r is not four hex digits" % (what, text))
    try:
        return int(text, 16)
    except ValueError:
        raise DescriptionError("%s: %r is not hexadecimal" % (what, text)) from None


# ---------------------------------------------------------------------------------------------
# Values

def to_int(value):
    if value is None:
        return 0
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, int):
        return value
    text = str(value).strip()
    if text.lower().startswith("0x"):
        return int(text, 16)
    return int(text or "0")


def to_bytes(value):
    """Binary values: bytes as they are, texts as hex digits (blanks, ':' and '-' allowed)."""
    if value is None:
        return b""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    text = str(value)
    for sep in (" ", ":", "-"):
        text = text.replace(sep, "")
    try:
        return bytes.fromhex(text)
    except ValueError:
        raise DescriptionError("%r is not a hex text of bytes" % (value,)) from None


def to_text_bytes(value):
    if value is None:
        return b""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    return str(value).encode("utf-8")


def parse_mac(value):
    """Six address bytes from a MAC text: ':' and '-' dropped, an optional 0x, hex digits up to
    the first other character, an odd count read as with a leading 0, at most six bytes."""
    if isinstance(value, (bytes, bytearray)) and len(value) == 6:
        return bytes(value)
    text = "" if value is None else str(value)
    text = text.replace(":", "").replace("-", "")
    if text[:2].lower() == "0x":
        text = text[2:]
    digits = ""
    for ch in text:
        if ch not in "0123456789abcdefABCDEF":
            break
        digits += ch
    if len(digits) % 2:
        digits = "0" + digits
    raw = bytes.fromhex(digits)[:6]
    return raw + bytes(6 - len(raw))


def format_mac(raw):
    return bytes(raw).hex().upper()


def encode_password(plain, cipher_type):
    """A password as the Password field carries it, by the device's CipherType."""
    raw = to_text_bytes(plain)
    cipher_type &= 0xFFFF
    if cipher_type == 1:
        return base64.b64encode(raw)
    if cipher_type == 2:
        return hashlib.md5(raw).hexdigest().encode("ascii")
    if cipher_type == 0xFFFF:
        return b""
    return raw


# ---------------------------------------------------------------------------------------------
# Fields

# Type name -> default size (None: "size" required). The order gives the type codes 0-15.
FIELD_TYPES = [
    ("Byte", 1), ("ByteArray", None), ("NullByteArray", 1), ("VarByteArray", 2),
    ("String", None), ("NullString", 1), ("VarString", 2), ("LengthString", 2),
    ("IPV4Address", 4), ("MACAddress", 6), ("ULong", 4), ("UShort", 2), ("LEUShort", 2),
    ("Password", 0), ("CipherKey", 0), ("WEPKeyInfo", 0),
]
_TYPES_BY_LOWER = {name.lower(): (name, size) for name, size in FIELD_TYPES}
_TYPES_BY_LOWER["unknown"] = ("Unknown", 0)
COUNT_TYPES = ("Byte", "ULong", "UShort", "LEUShort")
_INT_WIDTH = {"Byte": 1, "ULong": 4, "UShort": 2, "LEUShort": 2}


class FieldSpec:
    """One field of a layout. `src` keeps the description entry (its value sources and role)."""

    def __init__(self, entry, where="field"):
        if not isinstance(entry, dict):
            raise DescriptionError("%s: a field must be an object" % where)
        self.src = entry
        self.name = str(entry.get("name", ""))
        where = "%s %s" % (where, self.name or "?")
        type_name = str(entry.get("type", "Unknown"))
        found = _TYPES_BY_LOWER.get(type_name.lower())
        if found is None:
            raise DescriptionError("%s: unknown field type %r" % (where, type_name))
        self.type, default_size = found
        size = entry.get("size", default_size)
        if size is None or to_int(size) < 0:
            raise DescriptionError("%s: type %s needs a size" % (where, self.type))
        self.size = to_int(size)
        self.offset = to_int(entry.get("offset", -1))
        term = str(entry.get("terminate", "")).upper()
        self.terminate = {"FF": b"\xff", "FFFF": b"\xff\xff"}.get(term, b"")
        self.fields = [FieldSpec(e, where) for e in entry.get("fields", [])]
        self.role = entry.get("role")

    @property
    def nested(self):
        return bool(self.fields)


def parse_fields(entries, where="fields"):
    if not isinstance(entries, list):
        raise DescriptionError("%s: a field list must be a list" % where)
    return [FieldSpec(e, where) for e in entries]


def _put(buf, pos, data):
    end = pos + len(data)
    if len(buf) < end:
        buf.extend(bytes(end - len(buf)))
    buf[pos:end] = data
    return end


def _wep_bytes(value):
    """WEPKeyInfo from a list of keys (slots by position) or an object {slot: key}."""
    if isinstance(value, dict):
        keys = [(to_int(k), to_bytes(v)) for k, v in value.items()]
    else:
        keys = [(i, to_bytes(v)) for i, v in enumerate(value or [])]
    keys = [(slot, key) for slot, key in keys if key]
    mask, klen, body = 0, 0, b""
    for slot, key in keys:
        if klen == 0:
            klen = len(key) & 0xFF
        body += (key[:klen] + bytes(klen))[:klen]
        mask |= 1 << slot
    return struct.pack(">HBB", mask & 0xFFFF, len(keys) & 0xFF, klen) + body


def encode_value(field, value):
    """The wire bytes of one field's own value (without nested repetitions)."""
    t, size = field.type, field.size
    if t in _INT_WIDTH:
        n = to_int(value) & ((1 << (8 * size)) - 1) if size else 0
        return n.to_bytes(size, "little" if t == "LEUShort" else "big")
    if t in ("ByteArray", "String"):
        raw = to_bytes(value) if t == "ByteArray" else to_text_bytes(value)
        return (raw[:size] + bytes(size))[:size]
    if t == "NullByteArray":
        return to_bytes(value) + b"\0"
    if t == "NullString":
        return to_text_bytes(value) + b"\0"
    if t in ("VarByteArray", "CipherKey", "Password"):
        raw = to_bytes(value) if t != "Password" else to_text_bytes(value)
        return struct.pack(">H", len(raw)) + raw
    if t == "VarString":
        raw = to_text_bytes(value)
        return struct.pack(">H", len(raw)) + raw
    if t == "LengthString":
        raw = to_text_bytes(value)
        return struct.pack(">H", len(raw) + 2) + raw
    if t == "IPV4Address":
        # At most size of the four address bytes; the field occupies four.
        return (ipaddress.IPv4Address(str(value or "0.0.0.0")).packed[:size] + bytes(4))[:4]
    if t == "MACAddress":
        # At most six address bytes; the field occupies its size.
        return (parse_mac(value)[:size] + bytes(size))[:size]
    if t == "WEPKeyInfo":
        return _wep_bytes(value)
    return bytes(size)  # Unknown: its size in zero bytes


def encode_fields(fields, buf, pos, resolve, item=None):
    """Writes the fields into the payload buffer from payload offset pos; returns the end.
    resolve(field, item) gives each value; a nested field's value is its list of items."""
    for f in fields:
        if f.offset > 0:
            pos = f.offset
        value = resolve(f, item)
        if f.nested:
            items = value if isinstance(value, list) else []
            if "count" in f.src:
                own = f.src["count"]
            else:
                own = len(items) if f.type in COUNT_TYPES else None
            pos = _put(buf, pos, encode_value(f, own))
            for sub in items:
                pos = encode_fields(f.fields, buf, pos, resolve, sub)
            pos = _put(buf, pos, f.terminate)
        else:
            pos = _put(buf, pos, encode_value(f, value))
    return pos


def _need(payload, pos, n, field):
    if pos + n > len(payload):
        raise DecodeError("field %s: needs %d bytes at payload offset %d, %d there"
                          % (field.name, n, pos, max(0, len(payload) - pos)))
    return payload[pos:pos + n]


def decode_value(field, payload, pos):
    """(value, bytes occupied) of one field's own value, read as the wire form says."""
    t, size = field.type, field.size
    if t in _INT_WIDTH:
        raw = _need(payload, pos, size, field)
        return int.from_bytes(raw, "little" if t == "LEUShort" else "big"), size
    if t == "ByteArray":
        return _need(payload, pos, size, field).hex().upper(), size
    if t == "String":
        raw = _need(payload, pos, size, field).split(b"\0", 1)[0]
        return raw.decode("utf-8", "replace"), size
    if t in ("NullByteArray", "NullString"):
        end = payload.find(b"\0", pos)
        raw = payload[pos:] if end < 0 else payload[pos:end]
        used = len(raw) + (0 if end < 0 else 1)
        if pos > len(payload):
            raise DecodeError("field %s: starts beyond the payload" % field.name)
        return (raw.hex().upper() if t == "NullByteArray" else raw.decode("utf-8", "replace")), used
    if t in ("VarByteArray", "CipherKey", "Password", "VarString"):
        (n,) = struct.unpack(">H", _need(payload, pos, 2, field))
        raw = bytes(_need(payload, pos + 2, n, field))
        if t == "VarString":
            return raw.decode("utf-8", "replace"), n + 2
        return (raw if t == "Password" else raw.hex().upper()), n + 2
    if t == "LengthString":
        (v,) = struct.unpack(">H", _need(payload, pos, 2, field))
        n = v - 2 if v >= 2 else 0
        return _need(payload, pos + 2, n, field).decode("utf-8", "replace"), n + 2
    if t == "IPV4Address":
        return str(ipaddress.IPv4Address(bytes(_need(payload, pos, 4, field)))), 4
    if t == "MACAddress":
        return format_mac(_need(payload, pos, 6, field)), size
    if t == "WEPKeyInfo":
        mask, count, klen = struct.unpack(">HBB", _need(payload, pos, 4, field))
        body = _need(payload, pos + 4, count * klen, field)
        keys = [body[i * klen:(i + 1) * klen].hex().upper() for i in range(count)]
        return {"mask": mask, "keys": keys}, 4 + count * klen
    _need(payload, pos, size, field)
    return None, size


def decode_fields(fields, payload, pos, out, secrets):
    """Reads the fields from payload offset pos into the dict out; returns the end. The payload
    spans of password values are appended to secrets as (offset, length)."""
    for f in fields:
        if f.offset > 0:
            pos = f.offset
        value, used = decode_value(f, payload, pos)
        if f.type == "Password" or f.role in ("password", "newPassword"):
            secrets.append((pos, used))
        pos += used
        if f.nested:
            items = []
            if f.terminate:
                while True:
                    mark = _need(payload, pos, len(f.terminate), f)
                    if mark == f.terminate:
                        pos += len(f.terminate)
                        break
                    item = {}
                    start = pos
                    pos = decode_fields(f.fields, payload, pos, item, secrets)
                    if pos == start:
                        raise DecodeError("field %s: repetition reads no bytes and has no end mark"
                                          % f.name)
                    items.append(item)
            else:
                for _ in range(to_int(value) if f.type in COUNT_TYPES else 0):
                    item = {}
                    pos = decode_fields(f.fields, payload, pos, item, secrets)
                    items.append(item)
            value = {"count": value, "items": items}
        if f.name:
            out[f.name] = value
    return pos


def has_secret(fields):
    """Whether a layout carries a password anywhere."""
    return any(f.type == "Password" or f.role in ("password", "newPassword") or has_secret(f.fields)
               for f in fields)


def masked(value):
    """A decoded value for the record, secrets hidden."""
    if isinstance(value, (bytes, bytearray)):
        return "*" * 3 + "(%d bytes)" % len(value)
    return "***"


def mask_fields(fields, values):
    """A copy of decoded values fit for the record: password fields masked."""
    out = {}
    by_name = {f.name: f for f in fields}
    for name, value in values.items():
        f = by_name.get(name)
        if f is not None and (f.type == "Password" or f.role in ("password", "newPassword")):
            out[name] = masked(value)
        elif f is not None and f.nested and isinstance(value, dict):
            out[name] = {"count": value["count"],
                         "items": [mask_fields(f.fields, it) for it in value["items"]]}
        elif isinstance(value, (bytes, bytearray)):
            out[name] = value.hex().upper()
        else:
            out[name] = value
    return out


# ---------------------------------------------------------------------------------------------
# Payload protection

def protection_kind(payload_len, device_number, encryption_mode, encryption_type,
                    force_encrypts, device_type, function):
    """The protection kind of a packet, by the rule both ends apply."""
    if payload_len <= 0:
        return PROTECTION_NONE
    if device_number != 0xFF and device_number & 0x80:
        return PROTECTION_ARC4
    if force_encrypts:
        return PROTECTION_SCRAMBLE if encryption_type != 0 else PROTECTION_NONE
    if encryption_mode == 1 and encryption_type == 1:
        if device_type == 0 and bytes(function) == b"\0\0":
            return PROTECTION_NONE
        return PROTECTION_SCRAMBLE
    return PROTECTION_NONE


def rotl16(value, count):
    count %= 16
    return ((value << count) | (value >> (16 - count))) & 0xFFFF if count else value


def scramble(payload, mac, table, encrypt):
    """The MAC-keyed word scramble; an odd payload comes back one zero pad byte longer."""
    key = (mac[4] << 8) | mac[5]
    rot = table[key & 7]
    data = bytes(payload) + (b"\0" if len(payload) % 2 else b"")
    out = bytearray()
    for w in range(len(data) // 2):
        word = (data[2 * w] << 8) | data[2 * w + 1]
        word = rotl16(word ^ key, rot) if encrypt else rotl16(word, 16 - rot) ^ key
        out += struct.pack(">H", word)
    return bytes(out)


def arc4_payload(payload, key):
    """ARC4 over all but the last 14 payload bytes, with a fresh keystream; the same both ways.
    A payload of 14 bytes or fewer has nothing to cover and stays as it is."""
    m = len(payload) - 14
    if m <= 0:
        return bytes(payload)
    return ARC4(key).crypt(bytes(payload[:m])) + bytes(payload[m:])


def protect(kind, payload, mac, settings, encrypt):
    if kind == PROTECTION_SCRAMBLE:
        return scramble(payload, mac, settings.rotation_table, encrypt)
    if kind == PROTECTION_ARC4:
        return arc4_payload(payload, settings.arc4_key)
    return bytes(payload)
