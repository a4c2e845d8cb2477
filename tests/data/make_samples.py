#!/usr/bin/env python3
"""Writes the sample files of every stored format into the folders beside
this script: one good sample and several deliberately broken ones each.

    settings/*.cfg   the settings record
    accounts/*.shr   account files
    block/*.blk      the block file
    log/*.log        the access log
    language/*.lng   language files

The tests read every file of these folders and know what each must give, so
a sample added here needs a row in its test. The files are committed; run
this script only to remake them (the output does not change between runs).
They also seed the fuzzers, so keep each one small.
"""

import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


def i32(v):
    return struct.pack("<i", v)


def time(year, month, dow, day, hour, minute, second, ms):
    return b"".join(u16(v) for v in (year, month, dow, day, hour, minute, second, ms))


def text(s):
    """A length-prefixed text: its length plus one, its bytes, a zero."""
    b = s.encode() if isinstance(s, str) else s
    return u32(len(b) + 1) + b + b"\0"


def fixed(s, size):
    b = s.encode() if isinstance(s, str) else s
    assert len(b) <= size
    return b + b"\0" * (size - len(b))


def garbage(seed, size):
    rng = random.Random(seed)
    return bytes(rng.randrange(256) for _ in range(size))


def write(folder, name, data):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


# --- settings record: 1652 bytes -------------------------------------------

def settings(port=2121, max_connections=7, log_path=b"/var/log/corvane/access.log",
             language=b"English", greeting=b"Welcome\r\nto the server"):
    b = bytes([1, 1, 1]) + bytes(range(0x10, 0x10 + 25))   # switches, reserved 3..27
    b += bytes([0, 1, 1]) + bytes((i * 7) & 0xFF for i in range(128))  # 28..30, reserved 31..158
    b += fixed(log_path, 260) + fixed(language, 64)
    b += bytes([0, 1, 0, 1]) + bytes((0xFF - i) & 0xFF for i in range(128))  # 483..486, reserved 487..614
    b += bytes([0]) + i32(port) + i32(max_connections) + bytes([1])
    b += fixed(greeting, 1024) + b"\0\0\0"
    assert len(b) == 1652
    return b


def make_settings():
    good = settings()
    write("settings", "good.cfg", good)
    write("settings", "empty.cfg", b"")
    write("settings", "one_byte_short.cfg", good[:-1])
    write("settings", "trailing_bytes.cfg", good + b"appended by something else")
    write("settings", "port_out_of_range.cfg", settings(port=70000))
    write("settings", "limits_negative.cfg", settings(port=-1, max_connections=-5))
    write("settings", "texts_unterminated.cfg",
          settings(log_path=b"a" * 260, language=b"b" * 64, greeting=b"c" * 1024))
    # A name cut inside a two-byte character: the reader must not keep half.
    write("settings", "text_cut_in_character.cfg", settings(language=b"x" * 62 + "ж".encode()))
    write("settings", "log_path_empty.cfg", settings(log_path=b""))
    write("settings", "garbage.cfg", garbage(1, 1652))


# --- account files ---------------------------------------------------------

def head(user, password, user_length=None, password_length=None):
    u = user.encode() + b"\0"
    p = bytes(c ^ 0x5A for c in password.encode() + b"\0")
    return (u32(len(u) if user_length is None else user_length) + u +
            u32(len(p) if password_length is None else password_length) + p)


def share(flags, name, path, minute):
    return i32(flags) + time(2024, 5, 1, 6, 7, minute, 9, 10) + name.encode() + b"\0" + path.encode() + b"\0"


def make_accounts():
    music = share(3, "Music", "/srv/music", 30)
    docs = share(5, "Документы", "/home/alice/Docs", 10)
    good = head("alice", "Secret1") + music + docs
    write("accounts", "good.shr", good)
    write("accounts", "anonymous_without_shares.shr", head("anonymous", ""))
    write("accounts", "empty.shr", b"")
    write("accounts", "share_cut_short.shr", good + share(1, "Pub", "/pub", 40)[:23])
    write("accounts", "user_length_lies.shr", u32(0xFFFFFFFF) + good[4:])
    write("accounts", "password_length_over_field.shr",
          head("alice", "x", password_length=200) + b"y" * 198 + music)
    write("accounts", "share_name_unterminated.shr",
          head("alice", "pw") + music + i32(1) + time(2024, 5, 1, 6, 7, 8, 9, 10) + b"n" * 300)
    write("accounts", "stored_name_unsafe.shr", head("../../etc/x", "pw") + music)
    write("accounts", "garbage.shr", garbage(2, 96))


# --- block file ------------------------------------------------------------

def rule(host, user, flag, stamped=True):
    t = time(2024, 2, 4, 29, 23, 59, 58, 999) if stamped else bytes(16)
    return t + i32(flag) + text(host) + text(user)


def make_block():
    rules = [rule("10.0.0.7", "", 1), rule("", "mallory", 1), rule("192.168.1.5", "eve", 0)]
    write("block", "good.blk", u32(3) + b"".join(rules))
    write("block", "empty.blk", b"")
    write("block", "no_rules.blk", u32(0))
    write("block", "count_lies.blk", u32(5) + rules[0] + rules[1])
    write("block", "rule_cut_short.blk", u32(3) + rules[0] + rules[1] + rules[2][:25])
    write("block", "length_zero.blk", u32(2) + rules[0] + bytes(16) + i32(1) + u32(0) + text("x"))
    write("block", "length_huge.blk", u32(1) + bytes(16) + i32(1) + u32(0xFFFFFFFF) + b"h" * 40)
    write("block", "text_over_bound.blk", u32(1) + bytes(16) + i32(1) + text("h" * 260) + text(""))
    write("block", "text_at_bound.blk", u32(1) + bytes(16) + i32(1) + text("h" * 259) + text(""))
    write("block", "text_unterminated.blk", u32(1) + bytes(16) + i32(1) + u32(4) + b"abcd" + text(""))
    write("block", "host_twice.blk", u32(2) + rule("10.0.0.9", "a", 1) + rule("10.0.0.9", "b", 0))
    write("block", "same_rule_twice.blk", u32(4) + rule("", "mallory", 1) + rule("", "trudy", 1) +
          rule("10.0.0.9", "a", 1) + rule("10.0.0.9", "a", 0))
    write("block", "garbage.blk", garbage(3, 80))


# --- access log ------------------------------------------------------------

def record(kind, host, user, path, detail, second=0):
    return time(2024, 3, 5, 15, 13, 45, second, 250) + i32(kind) + text(host) + text(user) + text(path) + text(detail)


def make_log():
    records = [
        record(1, "192.168.0.7", "anonymous", "/", "anonymous", 1),
        record(35, "192.168.0.7", "Пётр", "/Музыка/песня.mp3", "/home/p/Музыка/песня.mp3", 2),
        record(2, "192.168.0.7", "", "", "", 3),
        record(51, " ", " ", "/Old", "/srv/old", 4),
    ]
    good = b"".join(records)
    write("log", "good.log", good)
    write("log", "empty.log", b"")
    write("log", "last_record_cut.log", good[:-5])
    write("log", "cut_after_kind.log", records[0] + records[1][:20])
    write("log", "length_zero.log", records[0] + bytes(20) + u32(0) + text("") * 3 + records[2])
    write("log", "length_huge.log", records[0] + bytes(20) + text("h") + u32(0xFFFFFFFF) + b"u" * 40)
    write("log", "text_over_bound.log", records[0] + record(17, "h", "u", "/" + "p" * 268, "d") + records[2])
    write("log", "paths_with_trailing_separator.log",
          record(17, "h", "u", "/Music/", "/srv/Music/") + record(17, "h", "u", "/a\\", "d") + record(16, "h", "u", "/", ""))
    write("log", "garbage.log", garbage(4, 120))


# --- language files --------------------------------------------------------

def make_language():
    write("language", "good.lng",
          b"[Language]\nmsgLanguage=Sample\n[Form]\nmsgOK=Fine\nmsgCancel=\"  Quoted  \"\n"
          b"[Message]\nmsgError=Oops\n[Menu]\nmsgDeleteFTPShare=Unshare\n")
    write("language", "name_missing.lng", b"[Form]\nmsgOK=Nameless\n")
    write("language", "name_empty.lng", b"[Language]\nmsgLanguage=\n[Form]\nmsgOK=Empty\n")
    write("language", "empty.lng", b"")
    write("language", "bad_lines.lng",
          b"msgOK=before any section\n[Form\njust some text\n=no key\n"
          b"[Language]\nmsgLanguage=Lines\n[Form]\n  msgOK = Spaced  \nmsgOK=second one\n[Message\nmsgError=still Form\n")
    write("language", "bad_encoding.lng",
          b"\xef\xbb\xbf[Language]\nmsgLanguage=Bytes\xff\xfe\n[Form]\nmsgOK=a\x00b\nmsgCancel=\xc3\n")
    write("language", "crlf.lng", b"[Language]\r\nmsgLanguage=Crlf\r\n[Form]\r\nmsgOK=Ok\r\n")
    write("language", "wrong_sections.lng", b"[Language]\nmsgLanguage=Misplaced\n[Message]\nmsgOK=Not here\n")
    write("language", "garbage.lng", garbage(5, 100))


if __name__ == "__main__":
    make_settings()
    make_accounts()
    make_block()
    make_log()
    make_language()
