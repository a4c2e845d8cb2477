#!/usr/bin/env python3
"""A real FTP client against the engine's test application.

Usage: ftplib_client.py PORT SHA256_OF_SERVED_BIN [HOST]
Uploads and downloads in passive and in active mode and checks every byte;
exits non-zero on the first difference. HOST (default 127.0.0.1) may be an
IPv6 address, where ftplib uses EPSV and EPRT.
"""
import hashlib
import io
import sys
from ftplib import FTP

port = int(sys.argv[1])
served_sha = sys.argv[2]
host = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"
payload = hashlib.sha256(b"seed").digest() * (3 * 1024 * 1024 // 32 + 7)

for passive in (True, False):
    mode = "passive" if passive else "active"
    ftp = FTP()
    ftp.connect(host, port, timeout=20)
    ftp.login("alice", "secret")
    ftp.set_pasv(passive)
    ftp.voidcmd("TYPE I")
    name = "up-%s.bin" % mode
    ftp.storbinary("STOR " + name, io.BytesIO(payload), blocksize=65536)
    got = bytearray()
    ftp.retrbinary("RETR " + name, got.extend)
    if bytes(got) != payload:
        sys.exit("%s: round trip differs (%d bytes back)" % (mode, len(got)))
    served = bytearray()
    ftp.retrbinary("RETR served.bin", served.extend)
    if hashlib.sha256(served).hexdigest() != served_sha:
        sys.exit("%s: served.bin differs (%d bytes)" % (mode, len(served)))
    if name not in ftp.nlst():
        sys.exit("%s: NLST misses %s" % (mode, name))
    ftp.quit()
print("ftplib: passive and active transfers ok")
