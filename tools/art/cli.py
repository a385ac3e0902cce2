# SPDX-License-Identifier: GPL-2.0-or-later
"""How the art tools take their arguments: one argparse parser per tool, its --help the tool's own
description (the module's docstring), and default paths inside this repository."""

import argparse
import os

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def parser(doc):
    """An argument parser whose --help prints `doc`, laid out as written."""
    return argparse.ArgumentParser(description=doc.strip(), formatter_class=argparse.RawDescriptionHelpFormatter)


def repo_path(*parts):
    """A path inside the repository, whatever the current directory."""
    return os.path.join(REPO, *parts)
