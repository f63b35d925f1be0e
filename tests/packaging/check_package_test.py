#!/usr/bin/env python3
"""tools/check-package on small packages made here with dpkg-deb, each one fault away
from a good package, and on the package the build itself makes with CPack.

Usage: check_package_test.py SOURCE_DIR [CPACK CPACK_CONFIG]
  With CPACK and the build's CPackConfig.cmake, the build's own Debian package is made
  in a scratch directory and checked as well.
"""

import glob
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

LICENSE = """MIT License

Copyright (c) 2026 the Test authors

Permission is granted.

The text has two paragraphs.
"""

GOOD_COPYRIGHT = """Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Split Jack

Files: *
Copyright: 2026 the Test authors
License: Expat

License: Expat
 Permission is granted.
 .
 The text has two paragraphs.
"""

# The licence's text in the Files paragraph itself is as good as a stand-alone paragraph.
INLINE_COPYRIGHT = """Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/

Files: *
Copyright: 2026 the Test authors
License: Expat
 Permission is granted.
 .
 The text has two paragraphs.
"""


SERVICE = """[Unit]
Description=test server

[Service]
User=splitjack
ExecStart=/usr/bin/splitjack serve /etc/splitjack/serve.conf
Sockets=splitjack-rlogin.socket splitjack-telnet.socket
"""


def socket_unit(port, name):
    return f"[Socket]\nListenStream={port}\nFileDescriptorName={name}\nService=splitjack-serve.service\n"


POSTINST = "#!/bin/sh\nset -e\nif [ \"$1\" = configure ]; then\n  adduser --system --group splitjack\nfi\n"


def door_script(version):
    return f"#!/bin/sh\n[ \"$1\" = --version ] && echo 'splitjack {version}'\n"


DEPENDS = "DEBIAN/Depends"


def good_tree(version="2.01"):
    """The files of a good package: path -> (text, mode)."""
    return {
        "usr/bin/splitjack": (door_script(version), 0o755),
        "usr/share/man/man6/splitjack.6.gz": (None, 0o644),
        "usr/share/splitjack/SJMAIN.ANS": ("", 0o644),
        "usr/share/splitjack/sjinstru.dat": ("", 0o644),
        "usr/share/splitjack/SPLIT.CFG": ("/sbbs/node1/DOOR.SYS\r\n", 0o644),
        "usr/share/doc/splitjack/copyright": (GOOD_COPYRIGHT, 0o644),
        "usr/share/doc/splitjack/changelog.gz": (f"splitjack ({version}) unstable; urgency=medium\n", 0o644),
        "usr/share/doc/splitjack/sysops.md": ("", 0o644),
        "usr/share/doc/splitjack/examples/README": ("", 0o644),
        "usr/share/doc/splitjack/examples/serve.conf": ("game = /var/lib/splitjack/game\n", 0o644),
        "etc/splitjack/serve.conf": ("game = /var/lib/splitjack/game\n", 0o644),
        "usr/lib/systemd/system/splitjack-serve.service": (SERVICE, 0o644),
        "usr/lib/systemd/system/splitjack-rlogin.socket": (socket_unit(513, "rlogin"), 0o644),
        "usr/lib/systemd/system/splitjack-telnet.socket": (socket_unit(23, "telnet"), 0o644),
        "DEBIAN/postinst": (POSTINST, 0o755),
        "DEBIAN/conffiles": ("/etc/splitjack/serve.conf\n", 0o644),
        # Not a file: the control file's Depends field.
        DEPENDS: ("adduser", None),
    }


def changed(paths=None, **changes):
    """The good tree with some files replaced (value (text, mode)) or removed (None), by
    path in `paths` or by base name with "." as "_"."""
    tree = good_tree()
    for path, value in (paths or {}).items():
        if value is None:
            del tree[path]
        else:
            tree[path] = value
    for key, value in changes.items():
        path = next(p for p in tree if os.path.basename(p).replace(".", "_") == key)
        if value is None:
            del tree[path]
        else:
            tree[path] = value
    return tree


# name, the package's version, its files, expected exit code, texts the output must hold.
CASES = [
    ("a good package", "2.01", good_tree(), 0, ["the package checks out"]),
    ("the licence text inside the Files paragraph", "2.01",
     changed(copyright=(INLINE_COPYRIGHT, 0o644)), 0, ["the package checks out"]),
    ("a version the door does not print", "2.0.1", good_tree(), 1,
     ["the package's version is '2.0.1', but its door prints 'splitjack 2.01'",
      "the changelog's entry 'splitjack (2.01) unstable; urgency=medium' is not for version '2.0.1'"]),
    ("no copyright file", "2.01", changed(copyright=None), 1,
     ["the package has no /usr/share/doc/splitjack/copyright"]),
    ("a copyright file of mode 0600", "2.01", changed(copyright=(GOOD_COPYRIGHT, 0o600)), 1,
     ["copyright has mode 600, not 644"]),
    ("a plain licence text, not the machine-readable format", "2.01",
     changed(copyright=(LICENSE, 0o644)), 1, ["copyright: line 1: not a field: 'MIT License'"]),
    ("no Format line", "2.01", changed(copyright=(GOOD_COPYRIGHT.split("\n", 1)[1], 0o644)), 1,
     ["the first paragraph has no 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'"]),
    ("other copyright holders", "2.01",
     changed(copyright=(GOOD_COPYRIGHT.replace("the Test authors", "someone else"), 0o644)), 1,
     ["Copyright is ['2026 someone else'], not '2026 the Test authors' as in LICENSE"]),
    ("a licence text that is not LICENSE's", "2.01",
     changed(copyright=(GOOD_COPYRIGHT.replace(" .\n", ""), 0o644)), 1,
     ["the text of licence 'Expat' is not that of LICENSE"]),
    ("a licence named but its text missing", "2.01",
     changed(copyright=(GOOD_COPYRIGHT.split("\n\nLicense: Expat\n")[0] + "\n", 0o644)), 1,
     ["licence 'Expat' has 0 License paragraphs with its text, not one"]),
    ("a line that is no field", "2.01",
     changed(copyright=(GOOD_COPYRIGHT.replace("Files: *", "Files *"), 0o644)), 1,
     ["copyright: line 4: not a field: 'Files *'"]),
    ("no example configuration", "2.01", changed(SPLIT_CFG=None), 1,
     ["the package has no /usr/share/splitjack/SPLIT.CFG"]),
    ("no telnet socket unit", "2.01", changed({"usr/lib/systemd/system/splitjack-telnet.socket": None}), 1,
     ["the package has no /usr/lib/systemd/system/splitjack-telnet.socket"]),
    ("no server configuration, nor its conffile line", "2.01",
     changed({"etc/splitjack/serve.conf": None, "DEBIAN/conffiles": None}), 1,
     ["the package has no /etc/splitjack/serve.conf",
      "/etc/splitjack/serve.conf is not a conffile of the package"]),
    ("no postinst", "2.01", changed({"DEBIAN/postinst": None}), 1,
     ["the package has no postinst to make the server's user"]),
    ("a postinst that makes no user", "2.01",
     changed({"DEBIAN/postinst": ("#!/bin/sh\n# adduser --system is not run\nexit 0\n", 0o755)}), 1,
     ["the postinst does not make the server's user (adduser --system)"]),
    ("no dependency on adduser", "2.01", changed({DEPENDS: ("libc6", None)}), 1,
     ["the package does not depend on adduser (Depends: 'libc6')"]),
]

# Units that systemd-analyze refuses: checked where it is installed, else the package
# passes with a note that they were not verified.
if shutil.which("systemd-analyze"):
    CASES += [
        ("a socket unit that listens nowhere", "2.01",
         changed({"usr/lib/systemd/system/splitjack-rlogin.socket":
                  ("[Socket]\nListenStrem=513\nService=splitjack-serve.service\n", 0o644)}), 1,
         ["systemd-analyze verify refuses the units",
          "Unknown key 'ListenStrem'"]),
        ("a service whose program is not in the package", "2.01",
         changed({"usr/lib/systemd/system/splitjack-serve.service":
                  (SERVICE.replace("/usr/bin/splitjack", "/usr/bin/splitjack-server"), 0o644)}), 1,
         ["systemd-analyze verify refuses the units", "/usr/bin/splitjack-server"]),
    ]
else:
    CASES += [("units not verified without systemd-analyze", "2.01", good_tree(), 0,
               ["the units were not verified: systemd-analyze is not installed"])]


def build_deb(workdir, version, tree):
    """A package made with dpkg-deb from `tree`; its path."""
    root = os.path.join(workdir, "root")
    os.makedirs(os.path.join(root, "DEBIAN"))
    tree = dict(tree)
    depends = tree.pop(DEPENDS, (None, None))[0]
    with open(os.path.join(root, "DEBIAN", "control"), "w") as f:
        f.write(f"Package: splitjack\nVersion: {version}\nArchitecture: all\n"
                + (f"Depends: {depends}\n" if depends else "")
                + "Maintainer: Test <test@example.invalid>\nDescription: test\n test\n")
    for path, (text, mode) in tree.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        data = (text or "").encode()
        if path.endswith(".gz"):
            data = gzip.compress(data)
        with open(full, "wb") as f:
            f.write(data)
        os.chmod(full, mode)
    deb = os.path.join(workdir, "splitjack.deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", "--build", root, deb], check=True, capture_output=True)
    return deb


def run_check(tool, deb, license_path):
    r = subprocess.run([tool, deb, license_path], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def main(argv):
    source = argv[1]
    tool = os.path.join(source, "tools", "check-package")
    failures = 0
    for name, version, tree, code, texts in CASES:
        with tempfile.TemporaryDirectory() as workdir:
            license_path = os.path.join(workdir, "LICENSE")
            with open(license_path, "w") as f:
                f.write(LICENSE)
            got, output = run_check(tool, build_deb(workdir, version, tree), license_path)
        missing = [t for t in texts if t not in output]
        if got != code or missing:
            failures += 1
            print(f"FAIL {name}: exit {got} (expected {code}); missing {missing}\n{output}")
        else:
            print(f"ok   {name}")
    if len(argv) == 4:
        cpack, config = argv[2], argv[3]
        with tempfile.TemporaryDirectory() as workdir:
            r = subprocess.run([cpack, "-G", "DEB", "--config", config, "-B", workdir],
                               capture_output=True, text=True)
            debs = glob.glob(os.path.join(workdir, "*.deb"))
            if r.returncode != 0 or len(debs) != 1:
                failures += 1
                print(f"FAIL the build's package: cpack exit {r.returncode}, {debs}\n{r.stdout}{r.stderr}")
            else:
                got, output = run_check(tool, debs[0], os.path.join(source, "LICENSE"))
                print(("ok   " if got == 0 else "FAIL ") + f"the build's package {os.path.basename(debs[0])}\n{output}")
                failures += got != 0
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
