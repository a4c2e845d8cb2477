"""The Debian package made by CPack from this build: its control data, its
files, and the unpacked program run from a scratch root."""

import os
import re

import package_support as packaging
from package_support import run, require_tool, unittest


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.holder = unittest.TestCase()
        out = packaging.scratch(cls.holder)
        config = os.path.join(packaging.BUILD_DIR, "CPackConfig.cmake")
        result = run([packaging.CPACK, "-G", "DEB", "--config", config, "-B", out], timeout=240)
        if result.returncode != 0:
            raise AssertionError("cpack failed: " + result.stdout + result.stderr)
        debs = [name for name in os.listdir(out) if name.endswith(".deb")]
        if len(debs) != 1:
            raise AssertionError("expected one package in %s: %r" % (out, debs))
        cls.deb = os.path.join(out, debs[0])
        cls.root = os.path.join(out, "root")
        result = run(["dpkg-deb", "-x", cls.deb, cls.root])
        if result.returncode != 0:
            raise AssertionError("dpkg-deb -x failed: " + result.stderr)
        cls.binary = os.path.join(cls.root, "usr", "bin", "corvane-ftpserver")

    @classmethod
    def tearDownClass(cls):
        cls.holder.doCleanups()

    def setUp(self):
        require_tool(self, "dpkg-deb")

    def field(self, name):
        result = run(["dpkg-deb", "-f", self.deb, name])
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def test_dependencies_come_from_the_linked_libraries(self):
        depends = self.field("Depends")
        for package in ("libc6", "libqt6core6", "libqt6widgets6", "libqt6network6", "libcap2-bin", "adduser"):
            self.assertRegex(depends, r"(^|, )%s( \(|,|$)" % re.escape(package))

    def test_post_install_allows_port_21(self):
        control = packaging.scratch(self)
        result = run(["dpkg-deb", "-e", self.deb, control])
        self.assertEqual(result.returncode, 0, result.stderr)
        postinst = os.path.join(control, "postinst")
        self.assertTrue(os.access(postinst, os.X_OK))
        with open(postinst, encoding="utf-8") as f:
            self.assertIn("setcap cap_net_bind_service=+ep /usr/bin/corvane-ftpserver", f.read())

    def test_installs_the_program_where_the_desktop_and_systemd_look(self):
        for path in ("usr/share/applications/com.tessmark.CorvaneFTPServer.desktop",
                     "usr/share/metainfo/com.tessmark.CorvaneFTPServer.metainfo.xml",
                     "usr/share/icons/hicolor/scalable/apps/corvane-ftpserver.svg",
                     "usr/share/icons/hicolor/48x48/apps/corvane-ftpserver.png",
                     "usr/share/man/man1/corvane-ftpserver.1.gz",
                     "usr/share/corvane-ftpserver/lang/russian.lng",
                     "usr/share/corvane-ftpserver/manual/en/index.html",
                     "usr/share/kio/servicemenus/corvane-ftpserver.desktop",
                     "usr/lib/systemd/system/corvane-ftpserver.service",
                     "usr/lib/systemd/user/corvane-ftpserver.service"):
            self.assertTrue(os.path.exists(os.path.join(self.root, path)), path)
        with open(os.path.join(self.root, "usr/lib/systemd/system/corvane-ftpserver.service"), encoding="utf-8") as f:
            self.assertIn("ExecStart=/usr/bin/corvane-ftpserver --headless --data-dir /var/lib/corvane-ftpserver",
                          f.read())

    def test_the_unpacked_program_runs_and_serves(self):
        result = run([self.binary, "--version"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.strip(), "Corvane FTP Server " + self.field("Version"))
        packaging.serve_a_file_to_curl(self, self.binary)


if __name__ == "__main__":
    unittest.main()
