"""Helpers for the tests of the installed and packaged program: the build's
tools, a scratch folder, and the end-to-end helpers of tests/e2e."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import corvane  # noqa: E402

BUILD_DIR = os.environ.get("CORVANE_BUILD_DIR", "")
SOURCE_DIR = os.environ.get("CORVANE_SOURCE_DIR", "")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
CPACK = os.environ.get("CPACK_COMMAND", "cpack")
RUSSIAN = "Русский"


def run(command, timeout=60, **kwargs):
    """Runs a command to its end within `timeout` seconds; returns the result."""
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout, **kwargs)


def scratch(test):
    """A temporary folder removed when `test` ends."""
    folder = tempfile.mkdtemp(prefix="corvane-pack-")
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


def require_tool(test, name):
    path = shutil.which(name)
    if not path:
        test.skipTest(name + " is not installed")
    return path


class InstalledServer(corvane.Server):
    """An installed or unpacked program, headless, on the default data folder
    (none given), so that the data-folder rule of an installed program
    decides where its files go."""

    def __init__(self, binary, folder, *args):
        super().__init__(folder, *args)
        self.binary = binary

    def command(self, *extra):
        return [self.binary, "--headless", "--port", "0", *self.args, *extra]

    @property
    def data_folder(self):
        return os.path.join(self.folder.home, "share", "corvane-ftpserver")


def serve_a_file_to_curl(test, binary):
    """Starts `binary` with /ADD of a folder, fetches a file of it with curl,
    and checks that the data went to the XDG data folder, never beside the
    executable (which root could write to)."""
    curl = require_tool(test, "curl")
    folder = corvane.DataFolder()
    test.addCleanup(folder.cleanup)
    folder.make_tree({"srv/Music/song.txt": "la la la"})
    before = set(os.listdir(os.path.dirname(binary)))
    server = InstalledServer(binary, folder, "/ADD", folder.path("srv", "Music"))
    with server:
        test.assertTrue(any(server.data_folder in line for line in server.output), server.output)
        got = run([curl, "--silent", "--show-error", "--max-time", "20",
                   "ftp://127.0.0.1:%d/Music/song.txt" % server.port], timeout=30)
        test.assertEqual(got.returncode, 0, got.stderr)
        test.assertEqual(got.stdout, "la la la")
        test.assertEqual(server.stop(), 0, server.errors)
    test.assertTrue(os.path.exists(os.path.join(server.data_folder, "anonymous.shr")))
    test.assertEqual(set(os.listdir(os.path.dirname(binary))), before)


__all__ = ["corvane", "unittest"]
