"""Start-up, single instance, command line and shutdown of the real binary."""

import os
import signal
import socket
import subprocess
import unittest

import corvane


def names_in_root(port):
    with corvane.ftp_login(port, "anonymous", "guest@") as ftp:
        return ftp.nlst("/")


class StartUp(unittest.TestCase):
    def setUp(self):
        self.folder = corvane.DataFolder()
        self.addCleanup(self.folder.cleanup)
        self.folder.make_tree({"srv/Music/song.txt": "la la la"})
        self.music = self.folder.path("srv", "Music")

    def test_add_serves_the_folder_and_sigterm_saves_every_file(self):
        server = corvane.Server(self.folder, "/ADD", self.music + "/")
        with server:
            self.assertIn("Music", [os.path.basename(n) for n in names_in_root(server.port)])
            with corvane.ftp_login(server.port, "anonymous", "x") as ftp:
                chunks = []
                ftp.retrbinary("RETR /Music/song.txt", chunks.append)
                self.assertEqual(b"".join(chunks), b"la la la")
            self.assertEqual(server.stop(), 0)
        self.assertIn((49, "system", "system", "/Music", self.music), self.folder.access_log())
        for name in ("anonymous.shr", "corvane-ftpserver.blk", "corvane-ftpserver.cfg"):
            self.assertTrue(os.path.exists(os.path.join(self.folder.data, name)), name)

    def test_second_start_deletes_and_the_first_reloads(self):
        server = corvane.Server(self.folder, "/ADD", self.music)
        with server:
            self.assertIn("Music", [os.path.basename(n) for n in names_in_root(server.port)])
            second = server.run_second("/delete", self.music)
            self.assertEqual(second.returncode, 0, second.stderr)
            self.assertNotIn("listening", second.stdout)
            self.assertNotIn("Music", [os.path.basename(n) for n in names_in_root(server.port)])
            # No switch: the first is asked to show its options, which a
            # headless server ignores; both go on.
            self.assertEqual(server.run_second().returncode, 0)
            self.assertIsNone(server.proc.poll())
            self.assertEqual(server.stop(), 0)

    def test_reload_makes_the_running_server_read_the_anonymous_account(self):
        server = corvane.Server(self.folder)
        with server:
            self.assertNotIn("Music", names_in_root(server.port))
            # The account file changed behind the server's back, as a service
            # manager's reload expects.
            self.folder.write_account("anonymous", "", [(corvane.SHARE_READ, "Music", self.music)])
            reload = server.run_second("--reload")
            self.assertEqual(reload.returncode, 0, reload.stderr)
            self.assertIn("Music", [os.path.basename(n) for n in names_in_root(server.port)])
            # SIGHUP ends the server in order, like SIGTERM.
            server.proc.send_signal(signal.SIGHUP)
            self.assertEqual(server.proc.wait(corvane.STOP_TIMEOUT), 0)
        self.assertTrue(os.path.exists(os.path.join(self.folder.data, "corvane-ftpserver.blk")))
        nobody = server.run_second("--reload")
        self.assertEqual(nobody.returncode, 4)
        self.assertIn("nothing was reloaded", nobody.stderr)

    def test_busy_port_is_reported_and_the_start_fails(self):
        with socket.socket() as taken:
            taken.bind(("", 0))
            taken.listen(1)
            port = taken.getsockname()[1]
            server = corvane.Server(self.folder)
            result = subprocess.run(server.command("--port", str(port)), env=server.env(), capture_output=True,
                                    text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Please unload other FTP SERVER and restart program!", result.stderr)
        self.assertIn(str(port), result.stderr)
        self.assertTrue(os.path.exists(os.path.join(self.folder.data, "corvane-ftpserver.cfg")))

    def test_a_data_folder_of_damaged_files_starts(self):
        self.folder.make_tree({
            "data/corvane-ftpserver.cfg": b"short",
            "data/anonymous.shr": b"\xff\xff\xff\x7fgarbage",
            "data/bob.shr": b"\x05\x00\x00\x00bo",
            "data/corvane-ftpserver.blk": b"\xee" * 37,
            "data/corvane-ftpserver.log": b"\x7f" * 1000,
        })
        with corvane.Server(self.folder) as server:
            names_in_root(server.port)
            self.assertEqual(server.stop(), 0)
        self.assertEqual(os.path.getsize(os.path.join(self.folder.data, "corvane-ftpserver.cfg")),
                         corvane.SETTINGS_SIZE)


if __name__ == "__main__":
    unittest.main()
