#!/usr/bin/env python3
"""tools/check-layers on small source trees: what passes and what fails, and why.

Usage: check_layers_test.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

ORDER = "terminal pure\nplatform\ndropfile\nscreen\ndoor\ngame\n"

# name, files of the tree (path: text), the allow-list's lines, expected exit code,
# texts the output must hold.
CASES = [
    ("downward includes only", {
        "terminal/t.hpp": "#include <cstdint>\n#include <string_view>\n",
        "terminal/t.cpp": '#include "terminal/t.hpp"\n#include <algorithm>\n',
        "platform/a.hpp": '#include <sys/socket.h>\n#include <unistd.h>\n#include <vector>\n'
                          '#include "terminal/t.hpp"\n',
        "screen/b.cpp": '#include "platform/a.hpp"\n#include "screen/b.hpp"\n',
        "screen/b.hpp": "",
        "game/c.cpp": '#include "door/d.hpp"\n',
        "door/d.hpp": '#include "dropfile/e.hpp"\n',
        "dropfile/e.hpp": "",
    }, [], 0, ["0 back-edge(s) left"]),
    ("a pure layer that includes a system header", {
        "terminal/t.cpp": '#include "terminal/t.hpp"\n#include <string>\n#include <unistd.h>\n',
        "terminal/t.hpp": "",
    }, [], 1, ["terminal/t.cpp:3: includes <unistd.h>: terminal/ may include only the C++ "
               "standard library's headers"]),
    ("a pure layer that includes a header in a system folder or another library's", {
        "terminal/t.hpp": "#include <sys/types.h>\n#include <gtest/gtest.h>\n#include <stdio.h>\n",
    }, [], 1, ["terminal/t.hpp:1: includes <sys/types.h>", "terminal/t.hpp:2: includes <gtest/gtest.h>",
               "terminal/t.hpp:3: includes <stdio.h>", "3 problem(s)"]),
    ("a pure layer that includes the layer above it", {
        "terminal/t.cpp": '#include "platform/a.hpp"\n',
        "platform/a.hpp": "",
    }, [], 1, ["terminal/t.cpp:1: includes platform/a.hpp: platform is above terminal"]),
    ("a back-edge missing from the list", {
        "screen/b.cpp": '#include <string>\n\n  #  include "door/d.hpp"\n',
        "door/d.hpp": "",
    }, [], 1, ["screen/b.cpp:3: includes door/d.hpp: door is above screen (a new back-edge)"]),
    ("a listed back-edge", {
        "dropfile/e.cpp": '#include "game/c.hpp"\n',
        "game/c.hpp": "",
    }, ["dropfile/e.cpp game/c.hpp"], 0, ["1 back-edge(s) left", "dropfile/e.cpp -> game/c.hpp"]),
    ("a listed back-edge that is gone", {
        "dropfile/e.cpp": '#include "platform/a.hpp"\n',
        "platform/a.hpp": "",
    }, ["dropfile/e.cpp game/c.hpp"], 1, ["dropfile/e.cpp no longer includes game/c.hpp"]),
    ("one listed back-edge kept, another one new", {
        "dropfile/e.cpp": '#include "game/c.hpp"\n#include "door/d.hpp"\n',
        "game/c.hpp": "",
        "door/d.hpp": "",
    }, ["dropfile/e.cpp game/c.hpp"], 1, ["dropfile/e.cpp:2: includes door/d.hpp"]),
    ("a product file that includes a fake", {
        "door/d.cpp": '#include "fakes/fake_clock.hpp"\n',
        "fakes/fake_clock.hpp": '#include "platform/clock.hpp"\n',
        "platform/clock.hpp": "",
    }, [], 1, ["door/d.cpp:1: includes fakes/fake_clock.hpp: door/ may include only"]),
    ("a fake that includes more than the platform", {
        "fakes/fake_line.hpp": '#include "door/d.hpp"\n',
        "door/d.hpp": "",
    }, [], 1, ["fakes/fake_line.hpp:1: includes door/d.hpp: fakes/ may include only"]),
    ("a path that climbs out", {
        "platform/a.cpp": '#include "../game/c.hpp"\n',
        "game/c.hpp": "",
    }, [], 1, ['platform/a.cpp:1: includes ../game/c.hpp through ".."']),
    ("a header named without its folder", {
        "screen/b.cpp": '#include "b.hpp"\n',
        "screen/b.hpp": "",
    }, [], 1, ['screen/b.cpp:1: includes "b.hpp" without its folder']),
    ("an include of a folder that is no layer", {
        "door/d.cpp": '#include "tests/support/x.hpp"\n',
        "tests/support/x.hpp": "",
    }, [], 1, ["door/d.cpp:1: includes tests/support/x.hpp, which is in no layer"]),
]


def run(tool, files, allowed):
    root = tempfile.mkdtemp(prefix="check-layers-")
    try:
        os.makedirs(os.path.join(root, "tools"))
        with open(os.path.join(root, "tools", "layers.txt"), "w") as f:
            f.write("# lowest first\n" + ORDER)
        with open(os.path.join(root, "tools", "layer-back-edges.txt"), "w") as f:
            f.write("# listed back-edges\n" + "".join(line + "\n" for line in allowed))
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        p = subprocess.run([tool, root], capture_output=True, text=True)
        return p.returncode, p.stdout + p.stderr
    finally:
        shutil.rmtree(root)


def main():
    tool = os.path.join(sys.argv[1], "tools", "check-layers")
    failures = 0
    for name, files, allowed, want_rc, want_texts in CASES:
        rc, out = run(tool, files, allowed)
        missing = [t for t in want_texts if t not in out]
        if rc != want_rc or missing:
            failures += 1
            print("FAIL %s: exit %d (want %d), missing %r in:\n%s" % (name, rc, want_rc, missing, out))
        else:
            print("ok   %s" % name)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
