"""The manual page and --help describe the same command line: every option
of either is in the other, with the same argument."""

import os
import re

import package_support as packaging
from package_support import run, unittest

OPTION_LINE = re.compile(r"^  (--[a-z-]+|/[A-Z]+)(?: ([A-Za-z][A-Za-z-]*))?(?:\s{2,}|$)")


def help_options(text):
    """option -> argument name ('' for none) of the option lines of --help."""
    options = {}
    for line in text.splitlines():
        m = OPTION_LINE.match(line)
        if m:
            options[m.group(1)] = m.group(2) or ""
    return options


def roff_text(line):
    line = re.sub(r"\\f[BIRP]", "", line)
    return line.replace("\\-", "-").replace('"', "").strip()


def manual_options(text, section):
    """option -> argument name of the tagged paragraphs (.TP) of a section."""
    options = {}
    lines = text.splitlines()
    inside = False
    for i, line in enumerate(lines):
        if line.startswith(".SH "):
            inside = roff_text(line[4:]) == section
        elif inside and line == ".TP" and i + 1 < len(lines):
            tag = roff_text(re.sub(r"^\.B[I]? ", "", lines[i + 1])).split()
            if tag and (tag[0].startswith("--") or tag[0].startswith("/")):
                options[tag[0]] = tag[1] if len(tag) > 1 else ""
    return options


class ManualPage(unittest.TestCase):
    def test_help_and_manual_page_agree(self):
        help_text = run([packaging.corvane.BINARY, "--help"])
        self.assertEqual(help_text.returncode, 0)
        with open(os.path.join(packaging.SOURCE_DIR, "packaging", "corvane-ftpserver.1"), encoding="utf-8") as f:
            manual = f.read()
        from_help = help_options(help_text.stdout)
        from_manual = manual_options(manual, "OPTIONS")
        self.assertIn("--reload", from_help)
        self.assertEqual(from_help, from_manual)

        # The statistics report's own options are named in its section.
        report = run([packaging.corvane.BINARY, "--stats", "x", "--help"])
        report_options = set(re.findall(r"--[a-z][a-z-]+", report.stdout + report.stderr)) - {"--stats", "--help"}
        self.assertTrue(report_options)
        section = manual.split(".SH STATISTICS REPORT", 1)[1].split(".SH ", 1)[0]
        self.assertEqual(report_options, set(re.findall(r"--[a-z][a-z-]+", roff_text(section))) - {"--stats", "--help"})


if __name__ == "__main__":
    unittest.main()
