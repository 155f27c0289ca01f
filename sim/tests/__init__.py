"""The simulators' self-tests: python3 -m unittest from sim/ runs them all."""
