#!/usr/bin/env python3
"""The package's postinst, run for real in a mount namespace of its own: /etc, /usr/share
and /var/lib are overlays there, so the user it makes and the directories it fills go
nowhere outside the namespace.

- A first configure makes the system user and group splitjack (no login shell, home
  /var/lib/splitjack), /var/lib/splitjack and its game and nodes directories (0700,
  the user's), copies the data files into the game directory (0600, the user's), and
  makes /etc/splitjack/serve.conf root:splitjack 0640.
- A second configure (an upgrade) keeps the sysop's owner and mode of serve.conf and
  does not copy over the game directory's files.

Usage: postinst_test.py CPACK CPACK_CONFIG   (as root; exit 77, skipped, when the
namespace or the overlays cannot be made)
"""

import glob
import os
import subprocess
import sys
import tempfile

SCRIPT = r"""
set -e
mount --make-rprivate /
for d in etc usr/share var/lib; do
  n=$(echo $d | tr / _)
  mkdir -p "$W/$n/up" "$W/$n/work"
done
cp -a "$W/pkg/etc/." "$W/etc/up/"
cp -a "$W/pkg/usr/share/." "$W/usr_share/up/"
mount -t overlay overlay -o lowerdir=/etc,upperdir=$W/etc/up,workdir=$W/etc/work /etc
mount -t overlay overlay -o lowerdir=/usr/share,upperdir=$W/usr_share/up,workdir=$W/usr_share/work /usr/share
mount -t overlay overlay -o lowerdir=/var/lib,upperdir=$W/var_lib/up,workdir=$W/var_lib/work /var/lib
if getent passwd splitjack >/dev/null; then echo "a user splitjack exists already"; exit 3; fi
"$W/control/postinst" configure ""
echo "user $(getent passwd splitjack | cut -d: -f1,6,7)"
echo "group $(getent group splitjack | cut -d: -f1)"
echo "system $(test "$(id -u splitjack)" -lt 1000 && echo yes || echo no)"
stat -c "%a %U:%G %n" /var/lib/splitjack /var/lib/splitjack/game /var/lib/splitjack/nodes \
  /var/lib/splitjack/game/* /etc/splitjack/serve.conf
echo "sysop's own" > /var/lib/splitjack/game/SPLIT.CFG
chown splitjack:splitjack /etc/splitjack/serve.conf
chmod 600 /etc/splitjack/serve.conf
"$W/control/postinst" configure 2.01
echo "after the upgrade"
stat -c "%a %U:%G %n" /etc/splitjack/serve.conf
cat /var/lib/splitjack/game/SPLIT.CFG
"""

EXPECTED = """user splitjack:/var/lib/splitjack:/usr/sbin/nologin
group splitjack
system yes
700 splitjack:splitjack /var/lib/splitjack
700 splitjack:splitjack /var/lib/splitjack/game
700 splitjack:splitjack /var/lib/splitjack/nodes
600 splitjack:splitjack /var/lib/splitjack/game/SJMAIN.ANS
600 splitjack:splitjack /var/lib/splitjack/game/SPLIT.CFG
600 splitjack:splitjack /var/lib/splitjack/game/sjinstru.dat
640 root:splitjack /etc/splitjack/serve.conf
after the upgrade
600 splitjack:splitjack /etc/splitjack/serve.conf
sysop's own
"""


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    if os.geteuid() != 0:
        print("skipped: the postinst runs as root")
        return 77
    cpack, config = argv[1], argv[2]
    with tempfile.TemporaryDirectory() as work:
        r = subprocess.run([cpack, "-G", "DEB", "--config", config, "-B", work], capture_output=True, text=True)
        debs = glob.glob(os.path.join(work, "*.deb"))
        if r.returncode != 0 or len(debs) != 1:
            print(f"FAIL cpack exit {r.returncode}, {debs}\n{r.stdout}{r.stderr}")
            return 1
        subprocess.run(["dpkg-deb", "--extract", debs[0], os.path.join(work, "pkg")], check=True)
        subprocess.run(["dpkg-deb", "--control", debs[0], os.path.join(work, "control")], check=True)
        probe = subprocess.run(["unshare", "--mount", "sh", "-c",
                                f"mount --make-rprivate / && mkdir -p {work}/p/u {work}/p/w {work}/p/m && "
                                f"mount -t overlay overlay -o lowerdir=/etc,upperdir={work}/p/u,workdir={work}/p/w "
                                f"{work}/p/m"], capture_output=True, text=True)
        if probe.returncode != 0:
            print(f"skipped: no mount namespace with overlays here: {probe.stderr.strip()}")
            return 77
        r = subprocess.run(["unshare", "--mount", "sh", "-c", SCRIPT], capture_output=True, text=True,
                           env=dict(os.environ, W=work))
    if r.returncode != 0 or r.stdout != EXPECTED:
        print(f"FAIL exit {r.returncode}\n--- got\n{r.stdout}{r.stderr}--- expected\n{EXPECTED}")
        return 1
    print(r.stdout, end="")
    print("ok   the postinst makes the user and its directories, and keeps the sysop's files")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
