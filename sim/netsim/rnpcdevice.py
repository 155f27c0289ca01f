"""One simulated RNPC device: its state, its functions, and how it answers one request."""

import base64
import copy
import ipaddress
import time

from . import rnpcwire as w
from .simcore import DescriptionError, SimDevice, check_counts, check_knob_names

# Result codes the device answers when a check fails; a description may change them.
DEFAULT_RESULTS = {
    "unsupported": "FFFF",    # no such function; null: stay silent
    "passwordError": "1000",  # the password field does not match
    "lockError": "2000",      # another host holds the device unlocked
    "busy": "3000",           # the device is busy (knob "busy")
    "locked": "2000",         # a function that needs the device unlocked, while it is locked
    "malformed": "F000",      # the request does not follow the function's request layout
}

KNOBS = {
    "delayMs", "silent", "silentFirst", "answerTo", "result", "replyFunction", "replyDeviceType",
    "replyPacketType", "replyMagic", "replyDeviceNumber", "lengthField", "truncate", "foreign",
    "protection", "busy", "ignoreForeignMAC",
}
ACTIONS = ("reply", "set", "lock")
LOCK_MODE_UNLOCK = 0xF0
LOCK_MODE_FACTORY_RESET = 0xFE
COMPUTED = ("PasswordSet", "Locked", "LockStatus", "UnlockRemaining")


def check_knobs(knobs, where):
    check_knob_names(knobs, KNOBS, where)
    answer = knobs.get("answerTo", "any")
    if answer not in ("any", "unicast", "broadcast"):
        raise DescriptionError("%s: answerTo is any, unicast or broadcast" % where)
    prot = knobs.get("protection", "auto")
    if prot != "auto" and prot not in w.PROTECTION_NAMES:
        raise DescriptionError("%s: protection is auto, none, scramble or arc4" % where)
    for key, check in (("result", w.hex_word), ("replyFunction", w.hex_word),
                       ("replyDeviceType", w.hex_byte), ("replyDeviceNumber", w.hex_byte)):
        if key in knobs:
            check(knobs[key], "%s: %s" % (where, key))
    if "replyPacketType" in knobs and len(str(knobs["replyPacketType"])) != 1:
        raise DescriptionError("%s: replyPacketType is one character" % where)
    check_counts(knobs, ("delayMs", "silentFirst", "lengthField", "truncate"), where)


def check_state(key, value, where):
    """The state keys the simulator reads itself must hold usable values."""
    try:
        if key == "DeviceNumber":
            if isinstance(value, str):
                w.hex_byte(value, key)
            elif not 0 <= w.to_int(value) <= 0xFF:
                raise ValueError
        elif key in ("EncryptionMode", "EncryptionType", "CipherType"):
            w.to_int(value)
        elif key in ("IPAddress", "SubnetMask"):
            ipaddress.IPv4Address(str(value))
    except (ValueError, TypeError):
        raise DescriptionError("%s: %r is no value for %s" % (where, value, key)) from None


class Function:
    """One function the device answers, for one request packet type."""

    def __init__(self, entry, packet_type, where):
        self.name = entry.get("name", "")
        self.device_type = w.hex_byte(entry.get("deviceType"), where + ": deviceType")
        self.code = w.hex_word(entry.get("function"), where + ": function").to_bytes(2, "big")
        self.packet_type = ord(packet_type)
        self.id = "%02X-%s-%s" % (self.device_type, self.code.hex().upper(), packet_type)
        self.request = w.parse_fields(entry.get("request", []), where + " request")
        self.reply = w.parse_fields(entry.get("reply", []), where + " reply")
        self.result = w.hex_word(entry.get("result", "0000"), where + ": result")
        self.action = entry.get("action", "reply")
        if self.action not in ACTIONS:
            raise DescriptionError("%s: action is one of %s" % (where, ", ".join(ACTIONS)))
        # The lock action checks the password of every unlock; this adds every other request.
        self.check_password = bool(entry.get("checkPassword", False))
        self.requires_unlock = bool(entry.get("requiresUnlock", False))
        self.force_encrypts = bool(entry.get("forceEncrypts", False))
        self.knobs = dict(entry.get("knobs", {}))
        check_knobs(self.knobs, where)
        self.described_knobs = dict(self.knobs)
        self.seen = 0

    @property
    def key(self):
        return (self.device_type, self.code, self.packet_type)


def expand_functions(entries, sets, where):
    """A device's function list: entries, or names of the description's function sets."""
    if isinstance(entries, str):
        entries = [entries]
    if not isinstance(entries, list):
        raise DescriptionError("%s: functions are a list" % where)
    out = []
    for e in entries:
        if isinstance(e, str):
            if e not in sets:
                raise DescriptionError("%s: no function set %r" % (where, e))
            out.extend(expand_functions(sets[e], sets, where))
        elif isinstance(e, dict):
            out.append(e)
        else:
            raise DescriptionError("%s: a function is an object or the name of a set" % where)
    return out


class Device(SimDevice):
    def __init__(self, entry, settings, function_sets=None, address=None):
        super().__init__(entry, address, check_knobs)
        where = self.where
        self.settings = settings
        results, described = entry.get("results", {}), entry.get("state", {})
        if not isinstance(results, dict) or not isinstance(described, dict):
            raise DescriptionError(where + ": results and state are objects")
        self.results = dict(DEFAULT_RESULTS, **results)
        for key, value in self.results.items():
            if value is not None:
                w.hex_word(value, "%s: results.%s" % (where, key))
        state = {"IPAddress": self.address, "SubnetMask": self.netmask, "DeviceNumber": "00",
                 "EncryptionMode": 0, "EncryptionType": 0, "CipherType": 0, "Password": "",
                 "MACAddress": "000000000000"}
        state.update(described)
        for key, value in state.items():
            check_state(key, value, where)
        self.initial_state = copy.deepcopy(state)
        self.state = state
        self.functions = {}
        for i, e in enumerate(expand_functions(entry.get("functions", []), function_sets or {}, where)):
            fwhere = "%s function %s" % (where, e.get("name") or i)
            for ptype in str(e.get("packetType", "")) or "?":
                if ptype == "?":
                    raise DescriptionError(fwhere + ": no packetType")
                f = Function(e, ptype, fwhere)
                if f.key in self.functions:
                    raise DescriptionError("%s: two functions answer %s" % (where, f.id))
                self.functions[f.key] = f
        self.unlocked_until = None  # None: locked; 0: unlocked without a time limit
        self.unlocked_by = None
        self._password_digest = None

    # --- state -----------------------------------------------------------------------------

    def _locked(self, now):
        if self.unlocked_until is None:
            return True
        if self.unlocked_until and now >= self.unlocked_until:
            self.unlocked_until = None
            self.unlocked_by = None
            return True
        return False

    def password_set(self):
        return bool(self.state.get("Password")) or self._password_digest is not None

    def get(self, key, now=None):
        now = time.monotonic() if now is None else now
        if key == "PasswordSet":
            return 1 if self.password_set() else 0
        if key == "Locked":
            return 1 if self._locked(now) else 0
        if key == "LockStatus":
            return 0x00 if self._locked(now) else 0xF0
        if key == "UnlockRemaining":
            if self._locked(now) or not self.unlocked_until:
                return 0
            return int(self.unlocked_until - now + 0.999)
        return self.state.get(key)

    def set_state(self, values, now=None):
        """Changes state from a control command; "Locked" locks or unlocks without time limit."""
        now = time.monotonic() if now is None else now
        for key, value in values.items():
            if key == "Locked":
                self.unlocked_until = None if value else 0
                self.unlocked_by = None
            elif key in COMPUTED:
                raise DescriptionError("%s is computed from the device state" % key)
            else:
                check_state(key, value, self.where)
                if key == "Password":
                    self._password_digest = None
                self.state[key] = value

    def restart(self):
        """Everything as described: the factory state, the knobs, the counters, no silence."""
        self.factory_reset()
        self.knobs = dict(self.described_knobs)
        for f in self.functions.values():
            f.knobs = dict(f.described_knobs)
            f.seen = 0
        self.silent_until = 0.0

    def factory_reset(self):
        self.state = copy.deepcopy(self.initial_state)
        self._password_digest = None
        self.unlocked_until = None
        self.unlocked_by = None

    def public_state(self):
        out = {k: v for k, v in self.state.items() if k != "Password"}
        out["Password"] = "***" if self.password_set() else ""
        for key in COMPUTED:
            out[key] = self.get(key)
        return out

    def mac(self):
        return w.parse_mac(self.state.get("MACAddress"))

    def device_number(self):
        """The device's number, kept as two hex digits (or a number) in DeviceNumber."""
        value = self.state.get("DeviceNumber", "00")
        return (int(value, 16) if isinstance(value, str) else w.to_int(value)) & 0xFF

    def cipher_type(self):
        return w.to_int(self.state.get("CipherType", 0)) & 0xFFFF

    def password_matches(self, wire):
        cipher = self.cipher_type()
        if self._password_digest is not None:
            return cipher == 2 and wire == self._password_digest
        return bytes(wire or b"") == w.encode_password(self.state.get("Password", ""), cipher)

    def _set_password(self, wire):
        cipher = self.cipher_type()
        self._password_digest = None
        if cipher == 1:
            self.state["Password"] = base64.b64decode(wire).decode("utf-8", "replace")
        elif cipher == 2:
            # An MD5 digest cannot be turned back; the device keeps the digest.
            self.state["Password"] = ""
            self._password_digest = bytes(wire)
        else:
            self.state["Password"] = bytes(wire).decode("utf-8", "replace")

    def knobs_for(self, function):
        merged = dict(self.knobs)
        if function is not None:
            merged.update(function.knobs)
        return merged

    # --- one request -----------------------------------------------------------------------

    def handle(self, data, source, dest, cast, now=None):
        """(record entry, list of sends) for one datagram; a send is a dict with the bytes,
        the delay in seconds and the foreign-source knob."""
        now = time.monotonic() if now is None else now
        entry = {"t": round(time.time(), 6), "device": self.name, "src": "%s:%d" % source,
                 "dst": dest, "cast": cast, "len": len(data)}
        header = w.parse_header(data)
        if header is None:
            return self._ignore(entry, data, "shorter than the header")
        entry["header"] = header.describe()
        if header.magic != w.MAGIC:
            return self._ignore(entry, data, "wrong magic")
        func = self.functions.get((header.device_type, header.function, header.packet_type))
        entry["function"] = "%02X-%s-%s" % (header.device_type, header.function_text,
                                            chr(header.packet_type))
        knobs = self.knobs_for(func)
        silence = self._silence(func, knobs, cast, now)
        if func is None:
            entry["hex"] = data.hex().upper()
            code = self.results.get("unsupported")
            if code is None or silence:
                return self._done(entry, "silent" if code is None else silence, None, [])
            return self._answer(entry, header, None, knobs, w.hex_word(code, "unsupported"), b"",
                                w.PROTECTION_NONE)
        entry["name"] = func.name

        payload = bytes(data[w.HEADER_LEN:])
        kind = self._protection(func, knobs, header.device_number, len(payload))
        entry["protection"] = {0: "none", 1: "scramble", 2: "arc4"}[kind]
        plain = w.protect(kind, payload, self.mac(), self.settings, encrypt=False)
        if header.length <= len(plain):
            plain = plain[:header.length]
        else:
            entry["lengthMismatch"] = True
        values, secrets = {}, []
        try:
            w.decode_fields(func.request, plain, 0, values, secrets)
        except w.DecodeError as e:
            if w.has_secret(func.request):
                secrets = [(0, len(payload))]  # where the password lies is unknown
            entry["hex"] = self._masked_hex(data, kind, secrets)
            entry["reason"] = str(e)
            if silence:
                return self._done(entry, silence, None, [])
            return self._answer(entry, header, func, knobs,
                                w.hex_word(self.results["malformed"], "malformed"), b"", kind)
        entry["hex"] = self._masked_hex(data, kind, secrets)
        entry["fields"] = w.mask_fields(func.request, values)
        if knobs.get("ignoreForeignMAC", True) and self._other_mac(func.request, values):
            return self._done(entry, "ignored", None, [], "another device's MAC address")
        if silence:
            return self._done(entry, silence, None, [])

        result = self._act(func, knobs, values, source, now)
        reply = b""
        if result == func.result:
            buf = bytearray()
            w.encode_fields(func.reply, buf, 0, self._resolver(values, now))
            reply = bytes(buf)
        return self._answer(entry, header, func, knobs, result, reply, kind)

    def _silence(self, func, knobs, cast, now):
        """The reason to stay silent, or None. Every request counts for silentFirst."""
        if func is not None:
            func.seen += 1
        if now < self.silent_until:
            return "silent"
        if knobs.get("silent"):
            return "silent"
        if func is not None and func.seen <= int(knobs.get("silentFirst", 0)):
            return "silent"
        answer = knobs.get("answerTo", "any")
        if answer != "any" and answer != cast:
            return "silent"
        return None

    def _protection(self, func, knobs, request_device_number, payload_len):
        forced = knobs.get("protection", "auto")
        if forced != "auto":
            return w.PROTECTION_NAMES[forced] if payload_len > 0 else w.PROTECTION_NONE
        # The requester keys the choice with the device number it put into the header.
        return w.protection_kind(payload_len, request_device_number,
                                 w.to_int(self.state.get("EncryptionMode", 0)),
                                 w.to_int(self.state.get("EncryptionType", 0)),
                                 func.force_encrypts, func.device_type, func.code)

    def _other_mac(self, fields, values):
        own = w.format_mac(self.mac())
        for f in fields:
            if f.type == "MACAddress" and f.name in values:
                if values[f.name] not in (own, "000000000000"):
                    return True
        return False

    def _request_password(self, func, values):
        for f in func.request:
            if f.role == "password" or (f.type == "Password" and f.role != "newPassword"):
                return values.get(f.name, b"")
        return b""

    def _act(self, func, knobs, values, source, now):
        """Carries out the function's action; returns the result code to answer."""
        results = self.results
        locked = self._locked(now)
        held_by_other = not locked and self.unlocked_by not in (None, source[0])
        if knobs.get("busy"):
            return w.hex_word(results["busy"], "busy")
        if func.requires_unlock and locked:
            return w.hex_word(results["locked"], "locked")
        password_ok = self.password_matches(self._request_password(func, values))
        role = {f.role: values.get(f.name) for f in func.request if f.role}
        if func.action == "lock":
            mode = w.to_int(role.get("lockMode", LOCK_MODE_UNLOCK))
            if (mode == LOCK_MODE_UNLOCK or func.check_password) and not password_ok:
                return w.hex_word(results["passwordError"], "passwordError")
            if held_by_other:
                return w.hex_word(results["lockError"], "lockError")
            if mode == LOCK_MODE_UNLOCK:
                seconds = w.to_int(role.get("lockTimeout", 0))
                self.unlocked_until = now + seconds if seconds else 0
                self.unlocked_by = source[0]
            elif mode == LOCK_MODE_FACTORY_RESET:
                self.factory_reset()
                return func.result
            else:
                self.unlocked_until = None
                self.unlocked_by = None
        elif func.check_password and not password_ok:
            return w.hex_word(results["passwordError"], "passwordError")
        if func.action != "reply":
            self._store(func.request, values)
        return func.result

    def _store(self, fields, values):
        for f in fields:
            if f.name not in values:
                continue
            if f.role == "newPassword":
                self._set_password(values[f.name])
            elif "state" in f.src and f.type != "Password":
                value = values[f.name]
                self.state[f.src["state"]] = value["items"] if f.nested else value

    def _resolver(self, request_values, now):
        def resolve(field, item):
            src = field.src
            if "value" in src:
                return src["value"]
            if item is not None:
                return item.get(src.get("key", field.name))
            if "state" in src:
                return self.get(src["state"], now)
            if "request" in src:
                return request_values.get(src["request"])
            return None
        return resolve

    def _answer(self, entry, header, func, knobs, result, payload, kind):
        ptype = knobs.get("replyPacketType")
        ptype = ord(ptype) if ptype else (header.packet_type + 0x20) & 0xFF
        dtype = w.hex_byte(knobs["replyDeviceType"], "replyDeviceType") if "replyDeviceType" in knobs \
            else header.device_type
        code = w.hex_word(knobs["replyFunction"], "replyFunction").to_bytes(2, "big") \
            if "replyFunction" in knobs else header.function
        number = w.hex_byte(knobs["replyDeviceNumber"], "replyDeviceNumber") \
            if "replyDeviceNumber" in knobs else self.device_number()
        if "result" in knobs:
            result = w.hex_word(knobs["result"], "result")
        if func is not None:
            kind = self._protection(func, knobs, header.device_number, len(payload))
        wire_payload = w.protect(kind, payload, self.mac(), self.settings, encrypt=True)
        packet = w.make_packet(ptype, dtype, number, code, result, wire_payload,
                               length=knobs.get("lengthField", len(payload)),
                               magic=str(knobs.get("replyMagic", "KORVA")).encode("latin-1"))
        if "truncate" in knobs:
            packet = packet[:int(knobs["truncate"])]
        send = {"data": packet, "delay": float(knobs.get("delayMs", 0)) / 1000.0,
                "foreign": knobs.get("foreign")}
        entry["result"] = "%04X" % result
        return self._done(entry, "answered", packet, [send])

    def _masked_hex(self, data, kind, secrets):
        text = bytearray(data.hex().upper().encode("ascii"))
        if kind == w.PROTECTION_NONE:
            for off, length in secrets:
                start = 2 * (w.HEADER_LEN + off)
                end = min(len(text), start + 2 * length)
                text[start:end] = b"*" * (end - start)
        return text.decode("ascii")

    def _ignore(self, entry, data, reason):
        entry["hex"] = data.hex().upper()
        return self._done(entry, "ignored", None, [], reason)

    @staticmethod
    def _done(entry, action, reply, sends, reason=None):
        entry["action"] = action
        if reason:
            entry["reason"] = reason
        if reply is not None:
            entry["reply"] = reply.hex().upper()
        return entry, sends
