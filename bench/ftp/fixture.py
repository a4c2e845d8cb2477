"""The benchmark's file tree, made once and reused.

    <root>/bench/big/1g.bin        one 1 GiB file (downloads, and the upload source)
    <root>/bench/small/fNNNN.dat   2000 files of 4 KiB
    <root>/bench/list/eNNNNN.txt   a folder of 20,000 entries
    <root>/bench/conc/cNNN.dat     1 MiB files, one per concurrent client
    <root>/bench/upload/           writable by everyone: uploads land here

Servers serve <root> (peers) or share <root>/bench as "bench" (ours), so
every server shows the same paths under /bench. A marker written last makes
a half-made tree be made again."""

import os
import sys

BIG_SIZE = 1 << 30
SMALL_COUNT, SMALL_SIZE = 2000, 4096
LIST_COUNT = 20000
CONC_COUNT, CONC_SIZE = 100, 1 << 20
MARKER = ".complete-v1"


def paths(root):
    top = os.path.join(root, "bench")
    return {
        "top": top,
        "big": os.path.join(top, "big", "1g.bin"),
        "small": os.path.join(top, "small"),
        "list": os.path.join(top, "list"),
        "conc": os.path.join(top, "conc"),
        "upload": os.path.join(top, "upload"),
    }


def small_name(i):
    return "f%04d.dat" % i


def conc_name(i):
    return "c%03d.dat" % i


def _block(size, seed):
    # Incompressible-looking bytes without reading /dev/urandom for a gigabyte.
    import random
    return random.Random(seed).randbytes(size)


def make(root):
    p = paths(root)
    marker = os.path.join(root, MARKER)
    if os.path.exists(marker):
        return False
    for d in ("big", "small", "list", "conc", "upload"):
        os.makedirs(os.path.join(p["top"], d), exist_ok=True)
    block = _block(1 << 20, 1)
    with open(p["big"], "wb") as f:
        for i in range(BIG_SIZE >> 20):
            f.write(block[i % 4096:] + block[:i % 4096])
    small = _block(SMALL_SIZE, 2)
    for i in range(SMALL_COUNT):
        with open(os.path.join(p["small"], small_name(i)), "wb") as f:
            f.write(small)
    for i in range(LIST_COUNT):
        with open(os.path.join(p["list"], "e%05d.txt" % i), "wb") as f:
            f.write(b"%d\n" % i)
    conc = _block(CONC_SIZE, 3)
    for i in range(CONC_COUNT):
        with open(os.path.join(p["conc"], conc_name(i)), "wb") as f:
            f.write(conc)
    # Peers that drop privileges to the system's ftp user read the tree and
    # write into upload/ as that user.
    for dirpath, dirnames, filenames in os.walk(root):
        os.chmod(dirpath, 0o755)
        for name in filenames:
            os.chmod(os.path.join(dirpath, name), 0o644)
    os.chmod(p["upload"], 0o1777)
    with open(marker, "w") as f:
        f.write("complete\n")
    return True


def clear_uploads(root):
    up = paths(root)["upload"]
    for name in os.listdir(up):
        os.remove(os.path.join(up, name))


if __name__ == "__main__":
    made = make(sys.argv[1])
    print("fixture %s: %s" % ("made" if made else "reused", sys.argv[1]))
