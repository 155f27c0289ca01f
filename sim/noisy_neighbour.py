#!/usr/bin/env python3
"""Starts the noisy neighbour; see README.md ("Noisy neighbour")."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netsim.noisysim import main  # noqa: E402

sys.exit(main())
