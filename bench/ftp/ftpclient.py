"""A small FTP client for the benchmark: raw sockets, passive mode, binary
type, C-speed data paths (recv_into a reused 128 KiB buffer for downloads,
socket.sendfile for uploads) so that the client is never what is measured.
Every socket has a timeout, so every wait is bounded.

With `tls` the client protects the session as FTP clients do: AUTH TLS,
PBSZ 0 and PROT P, every data connection resuming the control connection's
TLS session, its handshake after the 150 reply (the order every server
accepts). The certificate is not checked: the servers use a throw-away one."""

import re
import socket
import ssl

BUFFER_SIZE = 128 * 1024
TIMEOUT = 60.0

_PASV = re.compile(rb"(\d+),(\d+),(\d+),(\d+),(\d+),(\d+)")


class FtpError(Exception):
    """A reply that was not the one expected, or a broken connection."""


def tls_context():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    return context


class Client:
    def __init__(self, host, port, timeout=TIMEOUT, greeting_timeout=None, tls=None):
        """`greeting_timeout` bounds the connect and the greeting apart from
        the rest: a connection that the server's listen queue dropped is
        established on this side but never greeted."""
        self.host = host
        self.timeout = timeout
        first = greeting_timeout or timeout
        self.sock = socket.create_connection((host, port), timeout=first)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.pending = b""
        self.buffer = None
        self.tls = tls
        try:
            self.expect(self.reply(), 220)
            if tls is not None:
                self.expect(self.cmd("AUTH TLS"), 234)
                self.sock = tls.wrap_socket(self.sock)
        except BaseException:
            self.sock.close()
            raise
        self.sock.settimeout(timeout)

    # -- control connection -------------------------------------------------

    def _line(self):
        while True:
            end = self.pending.find(b"\n")
            if end >= 0:
                line, self.pending = self.pending[:end + 1], self.pending[end + 1:]
                return line.rstrip(b"\r\n")
            chunk = self.sock.recv(65536)
            if not chunk:
                raise FtpError("control connection closed")
            self.pending += chunk

    def reply(self):
        """Reads one reply, multi-line ones included; returns (code, text)."""
        first = self._line()
        if len(first) < 3 or not first[:3].isdigit():
            raise FtpError("bad reply line %r" % first)
        code = int(first[:3])
        lines = [first]
        if first[3:4] == b"-":
            end = first[:3] + b" "
            while True:
                line = self._line()
                lines.append(line)
                if line.startswith(end):
                    break
        return code, b"\n".join(lines)

    def send(self, line):
        self.sock.sendall(line.encode("utf-8") + b"\r\n")

    def cmd(self, line):
        self.send(line)
        return self.reply()

    @staticmethod
    def expect(reply, *codes):
        if reply[0] not in codes:
            raise FtpError("expected %s, got %r" % (codes, reply[1][:200]))
        return reply

    def login(self, user="anonymous", password="bench@example.org"):
        code, text = self.cmd("USER " + user)
        if code == 331:
            code, text = self.cmd("PASS " + password)
        self.expect((code, text), 230)
        self.expect(self.cmd("TYPE I"), 200)
        if self.tls is not None:
            self.expect(self.cmd("PBSZ 0"), 200)
            self.expect(self.cmd("PROT P"), 200)

    def quit(self):
        try:
            self.cmd("QUIT")
        except (OSError, FtpError):
            pass
        self.close()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    # -- data connections ---------------------------------------------------

    def _passive(self):
        code, text = self.expect(self.cmd("PASV"), 227)
        m = _PASV.search(text[4:])
        if not m:
            raise FtpError("unreadable PASV reply %r" % text)
        port = int(m.group(5)) * 256 + int(m.group(6))
        data = socket.create_connection((self.host, port), timeout=self.timeout)
        return data

    def _read_all(self, data, keep):
        if self.buffer is None:
            self.buffer = bytearray(BUFFER_SIZE)
        view = memoryview(self.buffer)
        total = 0
        parts = [] if keep else None
        recv_into = data.recv_into
        while True:
            n = recv_into(view)
            if n == 0:
                break
            total += n
            if keep:
                parts.append(bytes(view[:n]))
        return total, (b"".join(parts) if keep else None)

    def _protect(self, data):
        """The data connection's handshake, resuming the control session."""
        if self.tls is None:
            return data
        return self.tls.wrap_socket(data, session=self.sock.session)

    def _transfer_in(self, command, keep):
        data = self._passive()
        try:
            self.expect(self.cmd(command), 125, 150)
            data = self._protect(data)
            total, content = self._read_all(data, keep)
        finally:
            data.close()
        self.expect(self.reply(), 226, 250)
        return total, content

    def retr(self, path):
        """Downloads `path`, discarding the bytes; returns their count."""
        return self._transfer_in("RETR " + path, False)[0]

    def list(self, path=None):
        """Returns the raw LIST output."""
        return self._transfer_in("LIST" + (" " + path if path else ""), True)[1]

    def stor(self, path, fileobj):
        """Uploads an open binary file with sendfile; returns the byte count."""
        data = self._passive()
        try:
            self.expect(self.cmd("STOR " + path), 125, 150)
            data = self._protect(data)
            if self.tls is None:
                sent = data.sendfile(fileobj)
            else:
                # A TLS socket has no sendfile; large writes keep the client
                # from being what is measured.
                sent = 0
                while True:
                    chunk = fileobj.read(BUFFER_SIZE * 2)
                    if not chunk:
                        break
                    data.sendall(chunk)
                    sent += len(chunk)
            if self.tls is not None:
                # The close-notify alert ends the upload; the server's own
                # alert may or may not follow.
                try:
                    data.settimeout(5)
                    data = data.unwrap()
                except (OSError, ValueError):
                    pass
            data.shutdown(socket.SHUT_WR)
        finally:
            data.close()
        self.expect(self.reply(), 226, 250)
        return sent
