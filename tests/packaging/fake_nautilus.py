"""Runs the GNOME Files extension given as the argument without GNOME Files:
stand-ins for gi.repository's GObject and Nautilus, folders of our own, and a
Popen that prints instead of starting the program."""

import importlib.util
import subprocess
import sys
import types


class MenuItem:
    def __init__(self, name, label, icon):
        self.name, self.label, self.icon = name, label, icon
        self.handlers = []

    def connect(self, signal, handler, *args):
        self.handlers.append((signal, handler, args))


class Folder:
    def __init__(self, path, scheme="file", directory=True):
        self.path, self.scheme, self.directory = path, scheme, directory

    def is_directory(self):
        return self.directory

    def get_uri_scheme(self):
        return self.scheme

    def get_location(self):
        return types.SimpleNamespace(get_path=lambda: self.path)


class GObjectBase:
    pass


class MenuProvider:
    pass


gi = types.ModuleType("gi")
gi.require_version = lambda name, version: None
repository = types.ModuleType("gi.repository")
repository.GObject = types.SimpleNamespace(GObject=GObjectBase)
repository.Nautilus = types.SimpleNamespace(MenuProvider=MenuProvider, MenuItem=MenuItem)
gi.repository = repository
sys.modules.update({"gi": gi, "gi.repository": repository})
subprocess.Popen = lambda command, **kwargs: print(" ".join(command))

found = importlib.util.spec_from_file_location("extension", sys.argv[1])
extension = importlib.util.module_from_spec(found)
found.loader.exec_module(extension)
provider = extension.CorvaneFtpServerMenu()
for item in provider.get_file_items([Folder("/srv/My Music")]):
    print(item.label + " -> ", end="")
    for signal, handler, args in item.handlers:
        handler(item, *args)
two = provider.get_file_items([Folder("/a"), Folder("/b")])
remote = provider.get_file_items(None, [Folder("/c", scheme="sftp")])
print("files: %d, remote: %d" % (len(two), len(remote)))
