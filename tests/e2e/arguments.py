"""The command line of a test module: the programs and folders it is given
(made absolute, for tests run from other folders), taken out of sys.argv so
that unittest sees only its own options."""

import argparse
import os
import sys


def parse_args(required=("scene", "assets"), optional=(), commands=None, values=None):
    """required and optional: names of --options holding paths; commands:
    {name: default} of --options naming a command, left as given; values:
    {name: choices or None} of required --options holding a plain value."""
    parser = argparse.ArgumentParser()
    for name, choices in (values or {}).items():
        parser.add_argument("--" + name.replace("_", "-"), required=True, choices=choices)
    for name in required:
        parser.add_argument("--" + name.replace("_", "-"), required=True)
    for name in optional:
        parser.add_argument("--" + name.replace("_", "-"))
    for name, default in (commands or {}).items():
        parser.add_argument("--" + name.replace("_", "-"), default=default)
    args, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    for name in (*required, *optional):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    return args


def program_parser():
    """A parser for a measuring script: --scene and --assets, then its own."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--scene", required=True, type=os.path.abspath)
    parser.add_argument("--assets", required=True, type=os.path.abspath)
    return parser
