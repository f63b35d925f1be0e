#!/usr/bin/env python3
"""The build's include directories keep the layer order: compiled with a layer's include
directory, a header of the same or a lower layer compiles, one of a higher layer (other
than the listed back-edges' headers) and a fake do not.

Usage: layer_include_test.py SOURCE_DIR INCLUDE_ROOT COMPILER
"""

import os
import subprocess
import sys
import tempfile


def layers(source):
    with open(os.path.join(source, "tools", "layers.txt")) as f:
        # A layer's name, and the marks tools/check-layers reads after it.
        return [l.split()[0] for l in f if l.strip() and not l.startswith("#")]


def compiles(compiler, include_dir, header):
    # Compiled from standard input in an empty directory: quoted includes are looked up
    # beside the including file first, and nothing may be found there.
    with tempfile.TemporaryDirectory() as empty:
        p = subprocess.run([compiler, "-std=c++20", "-fsyntax-only", "-x", "c++", "-I", include_dir,
                        "-"], input='#include "%s"\n' % header, capture_output=True, text=True,
                           cwd=empty)
    return p.returncode == 0, p.stderr


def main():
    source, include_root, compiler = sys.argv[1:4]
    source, include_root = os.path.abspath(source), os.path.abspath(include_root)
    order = layers(source)
    failures = 0
    for rank, layer in enumerate(order):
        include_dir = os.path.join(include_root, layer)
        for other_rank, other in enumerate(order + ["fakes"]):
            headers = sorted(h for h in os.listdir(os.path.join(source, other)) if h.endswith(".hpp"))
            allowed = other_rank <= rank and other != "fakes"
            if not allowed:
                # The headers of a listed back-edge are let through one by one: probe one
                # that is not.
                headers = [h for h in headers
                           if not os.path.exists(os.path.join(include_dir, other, h))]
            if not headers:
                continue
            header = other + "/" + headers[0]
            ok, err = compiles(compiler, include_dir, header)
            if ok != allowed or (not ok and "No such file" not in err):
                failures += 1
                print("FAIL %s/ including %s: %s\n%s" %
                      (layer, header, "compiled" if ok else "did not compile", err))
            else:
                print("ok   %s/ including %s %s" % (layer, header, "compiles" if ok else "fails"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
