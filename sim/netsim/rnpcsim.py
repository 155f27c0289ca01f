"""The RNPC device simulator: several devices on their own addresses, answering unicasts and
broadcasts, driven by a description and scripted through the control channel."""

import argparse

from . import simcore
from .rnpcdevice import Device, check_knobs
from .rnpcwire import ProtocolSettings
from .simcore import DescriptionError


def make_devices(desc, addresses=None, arc4_key=None):
    if not isinstance(desc, dict) or not isinstance(desc.get("devices"), list):
        raise DescriptionError("a description is an object with a list of devices")
    settings = ProtocolSettings.from_description(desc.get("protocol", {}), arc4_key)
    addresses = addresses or {}
    return [Device(e, settings, desc.get("functionSets", {}), addresses.get(e.get("name")))
            for e in desc["devices"]]


class RnpcSimulator(simcore.PeerServer):
    kind = "rnpc"

    def __init__(self, desc, port=0, addresses=None, record=None, control="tcp:127.0.0.1:0",
                 broadcast=True, arc4_key=None, loop=None):
        super().__init__(make_devices(desc, addresses, arc4_key), port, broadcast, record,
                         control, loop=loop)

    def command(self, cmd):
        name = cmd.get("cmd")
        if name == "devices":
            return {"ok": True, "devices": [
                {"name": d.name, "address": d.address,
                 "functions": sorted(f.id for f in d.functions.values())} for d in self.devices]}
        device = self.device(cmd.get("device"))
        try:
            if name == "get":
                return {"ok": True, "state": device.public_state()}
            if name == "state":
                device.set_state(cmd.get("set", {}))
                return {"ok": True, "state": device.public_state()}
            if name == "reset":
                device.restart()
                return {"ok": True, "state": device.public_state()}
            if name == "knobs":
                return self._knobs(device, cmd)
        except DescriptionError as e:
            raise simcore.ControlError(str(e))
        raise simcore.ControlError("unknown command %r" % (name,))

    @staticmethod
    def _knobs(device, cmd):
        """Device-wide knobs, or those of the functions named by id (00-0100-I) or name."""
        function = cmd.get("function")
        if function is None:
            holders = [device]
        else:
            holders = [f for f in device.functions.values() if function in (f.id, f.name)]
            if not holders:
                raise simcore.ControlError("device %s has no function %r" % (device.name, function))
        values = simcore.update_knobs(device, holders, cmd, check_knobs)
        if "silentFirst" in values:
            for f in (device.functions.values() if function is None else holders):
                f.seen = 0
        return {"ok": True}


def main(argv=None):
    p = argparse.ArgumentParser(description="RNPC device simulator")
    simcore.add_common_arguments(p)
    p.add_argument("--port", type=int, default=0, help="UDP port of the devices (0: a free one)")
    p.add_argument("--arc4-key", help="ARC4 protocol key (default: the factory key)")
    args = p.parse_args(argv)
    return simcore.serve("rnpc simulator", lambda desc, addresses: RnpcSimulator(
        desc, port=args.port, addresses=addresses, record=args.record, control=args.control,
        broadcast=not args.no_broadcast, arc4_key=args.arc4_key), args)
