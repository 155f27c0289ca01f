#!/usr/bin/python3
"""A simulated USB bus that carries IEEE 1284.4 devices ("d4") and ZCL devices ("zcl") side by side.

Usage: usbdevices.py --connect HOST:PORT (see usbbus.py for the bus and its scenario commands,
d4device.py and zcldevice.py for the options of each kind).
"""

import usbbus
from d4device import D4Device
from zcldevice import ZCLDevice

if __name__ == "__main__":
    usbbus.main({"d4": D4Device, "zcl": ZCLDevice})
