"""Network peer simulators of the devices: an RNPC device simulator and an SLPv2 responder."""
