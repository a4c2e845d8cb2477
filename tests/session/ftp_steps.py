"""Drives one FTP client (from the source address given after the port, if
any) through steps read from standard input, one per
line, and prints one result line per step (line breaks inside a result are
written as the two characters backslash n). Used by the session tests.

Steps:
  connect                      open a new control connection (the first is made at start)
  login USER [PASS]            USER and PASS (the rest of the line, spaces kept)
  raw COMMAND...               one command, the full reply
  list [PATH] / nlst [PATH]    listing lines joined by "|"
  mlsd [PATH]                  ftplib's mlsd(): "name type size perm" per entry, joined by "|"
  get PATH [OFFSET]            "OK " + content, or the error reply
  put PATH TEXT [OFFSET]       STOR (with REST OFFSET when given)
  append PATH TEXT             APPE
  stou TEXT                    STOU; prints the preliminary reply
  waitfile PATH                waits (bounded) until PATH exists
  touch PATH                   creates PATH
  quit
"""
import ftplib
import os
import socket
import sys
import time

HOST = "127.0.0.1"
TIMEOUT = 15


def out(text):
    print(str(text).replace("\r", "").replace("\n", "\\n"), flush=True)


def connect(port):
    source = (sys.argv[2], 0) if len(sys.argv) > 2 else None
    ftp = ftplib.FTP()
    ftp.connect(HOST, port, timeout=TIMEOUT, source_address=source)
    ftp.set_pasv(True)
    return ftp


def run_step(ftp, port, words, rest_of_line):
    cmd = words[0]
    if cmd == "connect":
        try:
            ftp.close()
        except Exception:
            pass
        ftp = connect(port)
        out(ftp.welcome)
        return ftp
    if cmd == "login":
        user = words[1]
        password = rest_of_line[len(user) + 1:]
        resp = ftp.sendcmd("USER " + user)
        if resp.startswith("3"):
            resp = ftp.sendcmd("PASS " + password)
        out(resp)
    elif cmd == "raw":
        out(ftp.sendcmd(rest_of_line))
    elif cmd in ("list", "nlst"):
        lines = []
        arg = (" " + rest_of_line) if rest_of_line else ""
        ftp.retrlines(cmd.upper() + arg, lines.append)
        out("|".join(lines))
    elif cmd == "mlsd":
        entries = ftp.mlsd(rest_of_line)
        out("|".join("%s %s %s %s" % (name, facts.get("type"), facts.get("size", "-"), facts.get("perm"))
                     for name, facts in entries))
    elif cmd == "get":
        chunks = []
        offset = int(words[2]) if len(words) > 2 else None
        ftp.voidcmd("TYPE I")
        ftp.retrbinary("RETR " + words[1], chunks.append, rest=offset)
        out("OK " + b"".join(chunks).decode("utf-8", "replace"))
    elif cmd in ("put", "append"):
        import io
        data = io.BytesIO(words[2].encode() if len(words) > 2 else b"")
        offset = int(words[3]) if len(words) > 3 else None
        ftp.voidcmd("TYPE I")
        verb = "STOR " if cmd == "put" else "APPE "
        out(ftp.storbinary(verb + words[1], data, rest=offset))
    elif cmd == "stou":
        ftp.voidcmd("TYPE I")
        host, dport = ftp.makepasv()
        conn = socket.create_connection((host, dport), TIMEOUT)
        ftp.putcmd("STOU")
        resp = ftp.getresp()
        conn.sendall(words[1].encode())
        conn.close()
        ftp.voidresp()
        out(resp)
    elif cmd == "waitfile":
        deadline = time.time() + TIMEOUT
        while not os.path.exists(words[1]) and time.time() < deadline:
            time.sleep(0.02)
        out("waited")
    elif cmd == "touch":
        open(words[1], "w").close()
        out("touched")
    elif cmd == "quit":
        out(ftp.quit())
    else:
        out("unknown step " + cmd)
    return ftp


def main():
    port = int(sys.argv[1])
    ftp = connect(port)
    for line in sys.stdin:
        line = line.rstrip("\n")
        if not line:
            continue
        words = line.split(" ")
        rest_of_line = line[len(words[0]) + 1:]
        try:
            ftp = run_step(ftp, port, words, rest_of_line)
        except ftplib.Error as e:
            out(e)
        except Exception as e:  # a closed connection is a result too
            out("EXC " + type(e).__name__ + " " + str(e))


if __name__ == "__main__":
    main()
