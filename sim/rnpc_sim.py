#!/usr/bin/env python3
"""Starts the RNPC device simulator; see README.md for its description format and control."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netsim.rnpcsim import main  # noqa: E402

sys.exit(main())
