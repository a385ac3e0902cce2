# SPDX-License-Identifier: GPL-2.0-or-later
"""How the art checks report: each failure on a line of its own, then one verdict line."""


def report(target, failures):
    """Prints the failures and the verdict on `target`; returns the exit status (0 when none)."""
    for failure in failures:
        print(failure)
    print("%s: %s" % (target, "ok" if not failures else "%d problems" % len(failures)))
    return 1 if failures else 0
