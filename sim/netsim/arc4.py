"""The RC4 stream cipher (ARC4), as used by the RNPC payload protection."""


class ARC4:
    """One keyed RC4 state: the key schedule, then one keystream shared by every crypt call."""

    def __init__(self, key: bytes):
        if not key:
            raise ValueError("ARC4 needs a key of at least one byte")
        s = list(range(256))
        j = 0
        for i in range(256):
            j = (j + s[i] + key[i % len(key)]) & 0xFF
            s[i], s[j] = s[j], s[i]
        self._s = s
        self._i = 0
        self._j = 0

    def crypt(self, data: bytes) -> bytes:
        s, i, j = self._s, self._i, self._j
        out = bytearray(len(data))
        for k, b in enumerate(data):
            i = (i + 1) & 0xFF
            j = (j + s[i]) & 0xFF
            s[i], s[j] = s[j], s[i]
            out[k] = b ^ s[(s[i] + s[j]) & 0xFF]
        self._i, self._j = i, j
        return bytes(out)
