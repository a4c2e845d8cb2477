"""The statistics report over an access log written by the running server."""

import csv
import io
import subprocess
import unittest

import corvane


class StatsReport(unittest.TestCase):
    def test_report_counts_what_the_server_recorded(self):
        folder = corvane.DataFolder()
        self.addCleanup(folder.cleanup)
        folder.make_tree({"srv/Music/a.txt": "a", "srv/Music/b.txt": "bb"})
        music = folder.path("srv", "Music")
        with corvane.Server(folder, "/ADD", music) as server:
            for name in ("a.txt", "b.txt", "a.txt"):
                with corvane.ftp_login(server.port, "anonymous", "me@") as ftp:
                    ftp.retrbinary("RETR /Music/" + name, lambda _: None)
            self.assertEqual(server.stop(), 0)

        def report(*args):
            result = subprocess.run([corvane.BINARY, "--stats", *args, "--data-dir", folder.data, "--csv"],
                                    capture_output=True, text=True, timeout=30, env=server.env())
            self.assertEqual(result.returncode, 0, result.stderr)
            return list(csv.reader(io.StringIO(result.stdout)))

        files = {row[0]: row[1] for row in report("files")[1:] if len(row) > 1}
        self.assertEqual(files.get("/Music/a.txt"), "2", files)
        self.assertEqual(files.get("/Music/b.txt"), "1", files)
        logins = report("logins")
        self.assertIn("anonymous", [row[0] for row in logins[1:]])
        hosts = {row[0]: row for row in report("hosts")[1:] if len(row) > 1}
        self.assertIn("127.0.0.1", hosts)


if __name__ == "__main__":
    unittest.main()
