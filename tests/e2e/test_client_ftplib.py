"""Python's ftplib against the real server: downloads and uploads with
spaced and Cyrillic names, SIZE and MDTM, MLSD with its facts, and ABOR sent
as TCP urgent data in the middle of a download, over IPv4 and IPv6 (where
ftplib switches to EPSV)."""

import ftplib
import io
import time
import unittest

import clients
from clients import PASSWORD, SERVED, UPLOADED, USER

BIG_SIZE = 64 * 1024 * 1024


def utc_stamp(mtime):
    return time.strftime("%Y%m%d%H%M%S", time.gmtime(mtime))


class Ftplib(clients.ClientTest):
    def login(self, host):
        ftp = ftplib.FTP()
        try:
            ftp.connect(host, self.port, timeout=10)
            ftp.login(USER, PASSWORD)
        except Exception:
            ftp.close()
            raise
        return ftp

    def test_ftplib(self):
        with open(self.dropped("big.bin"), "wb") as f:
            f.truncate(BIG_SIZE)
        for host in self.hosts():
            with self.step("retrieve and store", host), self.login(host) as ftp:
                for rel, (content, _) in SERVED.items():
                    got = bytearray()
                    ftp.retrbinary("RETR /pub/" + rel, got.extend)
                    self.assertEqual(bytes(got), content, rel)
                    self.assertEqual(ftp.size("/pub/" + rel), len(content), rel)
                folder = "/drop/ftplib " + host.replace(":", "_")
                ftp.mkd(folder)
                for rel, (content, _) in UPLOADED.items():
                    if "/" in rel:
                        continue
                    ftp.storbinary("STOR %s/%s" % (folder, rel), io.BytesIO(content))
                    with open(self.dropped(folder[len("/drop/"):], rel), "rb") as f:
                        self.assertEqual(f.read(), content, rel)

            with self.step("MDTM", host, needs=("mdtm",)), self.login(host) as ftp:
                for rel, (_, mtime) in SERVED.items():
                    self.assertEqual(ftp.sendcmd("MDTM /pub/" + rel), "213 " + utc_stamp(mtime), rel)

            with self.step("MLSD", host, needs=("mlsd",)), self.login(host) as ftp:
                facts = {name: f for name, f in ftp.mlsd("/pub", ["type", "size", "modify", "perm", "unique"])
                         if f.get("type") in ("file", "dir")}
                tops = {rel.split("/")[0] for rel in SERVED}
                self.assertEqual(sorted(facts), sorted(tops))
                for name in tops:
                    if name in SERVED:
                        content, mtime = SERVED[name]
                        self.assertEqual(facts[name]["type"], "file", name)
                        self.assertEqual(int(facts[name]["size"]), len(content), name)
                        self.assertEqual(facts[name]["modify"][:14], utc_stamp(mtime), name)
                        self.assertIn("r", facts[name]["perm"], name)
                        self.assertFalse(set("adfw") & set(facts[name]["perm"]), "read-only share: " + name)
                    else:
                        self.assertEqual(facts[name]["type"], "dir", name)
                        self.assertIn("l", facts[name]["perm"], name)
                self.assertEqual(len({f["unique"] for f in facts.values()}), len(facts), "unique facts")
                dropped = dict(ftp.mlsd("/drop", ["type", "perm"]))
                self.assertIn("w", dropped["big.bin"]["perm"], "a full-access share lets the file be written")

            with self.step("ABOR during a download", host, needs=("abor-urgent",)), self.login(host) as ftp:
                ftp.voidcmd("TYPE I")
                with ftp.transfercmd("RETR /drop/big.bin") as data:
                    self.assertTrue(data.recv(65536))
                    reply = ftp.abort()
                if reply.startswith("426"):  # the download's reply; ABOR's own follows
                    reply = ftp.voidresp()
                self.assertRegex(reply, r"^2(25|26)")
                # The session is in step with its replies afterwards: a reply
                # left over would stand where PWD's belongs.
                self.assertTrue(ftp.sendcmd("PWD").startswith("257"))
                got = bytearray()
                ftp.retrbinary("RETR /pub/with space.txt", got.extend)
                self.assertEqual(bytes(got), SERVED["with space.txt"][0])


if __name__ == "__main__":
    unittest.main()
