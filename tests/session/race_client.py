"""One hostile client of the swap race, for the session tests.

    race_client.py PORT ROLE SECONDS

ROLE "swap": swaps /Up/x and /Up/evil with RNFR/RNTO in a loop.
ROLE "work": uploads, makes and removes folders, deletes and renames below
/Up/x/y/ in a loop. Refusals are expected and ignored; the script prints the
number of commands sent and stops after SECONDS.
"""
import ftplib
import io
import sys
import time

port, role, seconds = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
ftp = ftplib.FTP()
ftp.connect("127.0.0.1", port, timeout=10)
ftp.login("alice", "Secret")
ftp.voidcmd("TYPE I")


def swap(i):
    for source, target in (("/Up/x", "/Up/t"), ("/Up/evil", "/Up/x"), ("/Up/t", "/Up/evil")):
        ftp.sendcmd("RNFR " + source)
        ftp.sendcmd("RNTO " + target)


def work(i):
    name = "/Up/x/y/f%d" % (i % 20)
    steps = (
        lambda: ftp.storbinary("STOR " + name, io.BytesIO(b"EVIL")),
        lambda: ftp.sendcmd("MKD " + name + ".d"),
        lambda: ftp.sendcmd("RMD " + name + ".d"),
        lambda: ftp.sendcmd("DELE /Up/x/y/secret.txt"),
        lambda: (ftp.sendcmd("RNFR /Up/x/y/secret.txt"), ftp.sendcmd("RNTO /Up/taken.txt")),
        lambda: ftp.sendcmd("DELE " + name),
    )
    for step in steps:
        try:
            step()
        except ftplib.error_perm:
            pass


action = swap if role == "swap" else work
deadline = time.time() + seconds
count = 0
while time.time() < deadline:
    try:
        action(count)
    except ftplib.error_perm:
        pass
    count += 1
print(count)
ftp.quit()
