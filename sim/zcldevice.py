#!/usr/bin/python3
"""A printer driven through "@ZCL" job-control commands on the simulated USB bus.

Written from the command rules alone: every command is framed by ESC SOH before and after;
"@ZCL INQUIRE <key>" CR LF asks for a value, answered as "@ZCL ANSWER <key>=<value>" CR LF;
"@ZCL PRINT STATUSSHEET" CR LF prints the status sheet; any other bytes are print (or
firmware) data.

Usage: zcldevice.py --connect HOST:PORT (see usbbus.py for the bus and its scenario commands).
Options of a device ("set"):
  values        {key: value or [values in turn]}; an unknown key is answered with "?"
  raw_answers   {key: hexadecimal bytes sent instead of the formed answer}
  empty_reads   reads that return nothing before each answer (default 0)
  max_write     the most bytes taken by one write (default: all)
  fail_writes   writes that fail (answer -1) once the data reaches this many bytes
Report: the commands received, the inquired keys, the data bytes, every write as it came,
the sizes taken of the writes and the number of status sheets.
"""

import usbbus

FRAME = b"\x1b\x01"


class ZCLDevice(usbbus.Device):
    def __init__(self, path, port, device_id, options):
        self.values = {}
        self.raw_answers = {}
        self.empty_reads = 0
        self.max_write = None
        self.fail_writes = None
        self.output = []
        self.waiting = 0
        self.commands = []
        self.keys = []
        self.data = b""
        self.write_sizes = []
        self.sheets = 0
        self.writes = []
        super().__init__(path, port, device_id, options)

    def configure(self, options):
        super().configure(options)
        for name in ("values", "raw_answers", "empty_reads", "max_write", "fail_writes"):
            if name in options:
                setattr(self, name, options[name])

    def on_write(self, data):
        self.writes.append(data.hex())
        if self.fail_writes is not None and len(self.data) >= self.fail_writes:
            return -1
        if data.startswith(FRAME + b"@ZCL ") and data.endswith(b"\r\n" + FRAME):
            self.command(data[len(FRAME):-len(FRAME) - 2].decode("latin-1"))
            self.write_sizes.append(len(data))
            return len(data)
        taken = data if self.max_write is None else data[:self.max_write]
        self.data += taken
        self.write_sizes.append(len(taken))
        return len(taken)

    def command(self, text):
        self.commands.append(text)
        if text.startswith("@ZCL INQUIRE "):
            key = text[len("@ZCL INQUIRE "):]
            self.keys.append(key)
            if key in self.raw_answers:
                answer = bytes.fromhex(self.raw_answers[key])
            else:
                answer = ("@ZCL ANSWER %s=%s\r\n" % (key, self.next_value(key))).encode("latin-1")
            self.output.append(answer)
            self.waiting = self.empty_reads
        elif text == "@ZCL PRINT STATUSSHEET":
            self.sheets += 1

    def next_value(self, key):
        value = self.values.get(key, "?")
        if isinstance(value, list):
            if len(value) > 1:
                return value.pop(0)
            return value[0] if value else "?"
        return value

    def on_read(self, size):
        if not self.output:
            return b""
        if self.waiting > 0:
            self.waiting -= 1
            return b""
        # The answer of a key that is still "?" is repeated on every read, as a busy device would.
        answer = self.output[0]
        if b"=?\r\n" not in answer:
            self.output.pop(0)
        return answer[:size]

    def report(self):
        return {"commands": "|".join(c.replace("|", "/") for c in self.commands), "keys": "|".join(self.keys),
                "data": self.data.hex(), "write_sizes": ",".join("%d" % s for s in self.write_sizes),
                "sheets": self.sheets, "writes": ",".join(self.writes)}


if __name__ == "__main__":
    usbbus.main({"zcl": ZCLDevice})
