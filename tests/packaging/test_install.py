"""'cmake --install' into a scratch prefix: the installed program finds its
shipped files, keeps its data in the XDG data folder, and the desktop, menu,
metainfo and systemd files it installs pass their validators."""

import os

import package_support as packaging
from package_support import corvane, run, require_tool, unittest


# Loads the GNOME Files extension with stand-ins for the extension host's
# modules, asks for the menu of one local folder, of two folders and of a
# remote folder, and prints what each item would run.
FAKE_NAUTILUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_nautilus.py")


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.holder = unittest.TestCase()
        cls.prefix = packaging.scratch(cls.holder)
        result = run([packaging.CMAKE, "--install", packaging.BUILD_DIR, "--prefix", cls.prefix], timeout=120)
        if result.returncode != 0:
            raise AssertionError("install failed: " + result.stdout + result.stderr)
        cls.binary = os.path.join(cls.prefix, "bin", "corvane-ftpserver")

    @classmethod
    def tearDownClass(cls):
        cls.holder.doCleanups()

    def installed(self, *parts):
        path = os.path.join(self.prefix, *parts)
        self.assertTrue(os.path.exists(path), path)
        return path

    def test_the_statistics_report_speaks_the_chosen_language_from_the_shipped_files(self):
        home = packaging.scratch(self)
        data = os.path.join(home, "share", "corvane-ftpserver")
        os.makedirs(data, mode=0o700)
        with open(os.path.join(data, "corvane-ftpserver.cfg"), "wb") as f:
            f.write(corvane.settings_bytes(data, languageName=packaging.RUSSIAN))
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "share"))
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        result = run([self.binary, "--stats", "hosts"], env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Хост", result.stdout)
        self.assertIn("Число записей", result.stdout)

    def test_a_headless_start_serves_and_keeps_its_data_out_of_the_prefix(self):
        packaging.serve_a_file_to_curl(self, self.binary)

    def test_desktop_entries_and_metainfo_validate(self):
        validate = require_tool(self, "desktop-file-validate")
        app = self.installed("share", "applications", "com.tessmark.CorvaneFTPServer.desktop")
        result = run([validate, app])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # Dolphin's menu is a KDE service ("Type=Service"), a type the
        # validator does not know; as an application entry every other key,
        # action and translation is checked.
        with open(self.installed("share", "kio", "servicemenus", "corvane-ftpserver.desktop"), encoding="utf-8") as f:
            menu = f.read()
        self.assertIn("Type=Service\n", menu)
        self.assertIn("Name[ru]=Открыть доступ через Corvane FTP Server", menu)
        self.assertIn("Exec=%s /DELETE %%f" % self.binary, menu)
        as_application = os.path.join(packaging.scratch(self), "corvane-ftpserver.desktop")
        with open(as_application, "w", encoding="utf-8") as f:
            f.write(menu.replace("Type=Service\n", "Type=Application\n"))
        result = run([validate, as_application])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        appstream = require_tool(self, "appstreamcli")
        metainfo = self.installed("share", "metainfo", "com.tessmark.CorvaneFTPServer.metainfo.xml")
        result = run([appstream, "validate", "--no-net", metainfo])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_file_manager_actions_carry_both_languages(self):
        for name, switch in (("share", "/ADD"), ("unshare", "/DELETE")):
            with open(self.installed("share", "nemo", "actions", "corvane-ftpserver-%s.nemo_action" % name),
                      encoding="utf-8") as f:
                action = f.read()
            self.assertIn("Exec=%s %s %%F" % (self.binary, switch), action)
            self.assertIn("Name[ru]=", action)
        extension = self.installed("share", "nautilus-python", "extensions", "corvane-ftpserver.py")
        result = run(["python3", FAKE_NAUTILUS, extension], env=dict(os.environ, LANG="ru_RU.UTF-8"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            "Открыть доступ через Corvane FTP Server -> %s /ADD /srv/My Music" % self.binary,
            "Закрыть FTP-доступ -> %s /DELETE /srv/My Music" % self.binary,
            "files: 0, remote: 0",
        ])

    def test_thunar_actions_are_added_once_and_removed(self):
        script = self.installed("share", "corvane-ftpserver", "thunar-actions")
        config = packaging.scratch(self)
        uca = os.path.join(config, "Thunar", "uca.xml")
        os.makedirs(os.path.dirname(uca))
        with open(uca, "w", encoding="utf-8") as f:
            f.write("<?xml version='1.0' encoding='UTF-8'?>\n<actions><action><unique-id>mine</unique-id>"
                    "<name>Mine</name><command>true</command></action></actions>\n")
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        for _ in range(2):
            result = run([script], env=env)
            self.assertEqual(result.returncode, 0, result.stderr)
        with open(uca, encoding="utf-8") as f:
            text = f.read()
        self.assertEqual(text.count("corvane-ftpserver-share"), 1)
        self.assertIn('xml:lang="ru"', text)
        self.assertIn("%s /ADD %%f" % self.binary, text)
        self.assertIn("mine", text)
        result = run([script, "--remove"], env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(uca, encoding="utf-8") as f:
            text = f.read()
        self.assertNotIn("corvane-ftpserver", text)
        self.assertIn("mine", text)

    def test_systemd_units_verify(self):
        analyze = require_tool(self, "systemd-analyze")
        runtime = packaging.scratch(self)
        os.chmod(runtime, 0o700)
        # The units name their manual page; man finds it in the prefix.
        env = dict(os.environ, MANPATH=os.path.join(self.prefix, "share", "man"), XDG_RUNTIME_DIR=runtime)
        for scope, folder in (("--system", "system"), ("--user", "user")):
            unit = self.installed("lib", "systemd", folder, "corvane-ftpserver.service")
            with open(unit, encoding="utf-8") as f:
                text = f.read()
            self.assertIn("ExecReload=%s --reload" % self.binary, text)
            result = run([analyze, scope, "verify", unit], env=env)
            if "Failed to initialize manager" in result.stderr:
                self.skipTest("systemd-analyze cannot run here: " + result.stderr.strip())
            # verify reports unknown keys and bad values without failing.
            self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""), unit)


if __name__ == "__main__":
    unittest.main()
