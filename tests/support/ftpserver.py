#!/usr/bin/python3
"""Loopback FTP server for the update tests and benchmark.

ftpserver.py ROOT USER PASSWORD [--tls CERT_DIR] [--throttle BYTES_PER_SECOND]
             [--no-size] [--size-answer BYTES] [--endless NAME] [--drip NAME]

Serves ROOT read-only to USER on 127.0.0.1, on a port the system picks, passive mode only.
With --tls it makes a self-signed certificate for 127.0.0.1 in CERT_DIR (cert.pem) and
requires explicit TLS (AUTH TLS) on the control and data connections. --throttle slows
downloads so that a test can act while a transfer runs. Prints "port N" once it
listens, then serves until killed.

The other options make a hostile server for the tests of what the updater refuses:
--no-size answers 550 to every SIZE; --size-answer answers SIZE with BYTES for every file
(a server that lies); --endless NAME sends NAME's bytes and then zeros without end (stopped
at 256 MiB, so that a client that fails to stop fails its test rather than filling the
disk); --drip NAME sends NAME one byte every half second.
"""
import logging
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def make_certificate(folder):
    from OpenSSL import crypto
    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.get_subject().CN = "127.0.0.1"
    cert.set_serial_number(int.from_bytes(os.urandom(8), "big"))
    cert.gmtime_adj_notBefore(-3600)
    cert.gmtime_adj_notAfter(2 * 24 * 3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.add_extensions([
        crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1, DNS:localhost"),
        crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
    ])
    cert.sign(key, "sha256")
    path = os.path.join(folder, "cert.pem")
    with open(path, "wb") as f:
        f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
        f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))
    return path


ENDLESS_CEILING = 256 << 20


class EndlessProducer(object):
    """The file's bytes, then zeros."""

    def __init__(self, fd):
        self.fd = fd
        self.sent = 0

    def more(self):
        data = self.fd.read(65536) if self.fd else b""
        if not data:
            if self.fd:
                self.fd.close()
                self.fd = None
            data = bytes(65536)
        if self.sent >= ENDLESS_CEILING:
            return b""
        self.sent += len(data)
        return data


class DripProducer(object):
    """One byte of the file every half second. The pause blocks the whole server, which
    serves only the client under test."""

    def __init__(self, fd):
        self.fd = fd
        self.first = True

    def more(self):
        if not self.first:
            time.sleep(0.5)
        self.first = False
        data = self.fd.read(1)
        if not data:
            self.fd.close()
        return data


def hostile(base, no_size, size_answer, endless, drip):
    class HostileHandler(base):
        def ftp_SIZE(self, path):
            if no_size:
                self.respond("550 SIZE not implemented.")
            elif size_answer >= 0:
                self.respond("213 %d" % size_answer)
            else:
                base.ftp_SIZE(self, path)

        def ftp_RETR(self, file):
            name = os.path.basename(file)
            if name not in (endless, drip):
                return base.ftp_RETR(self, file)
            try:
                fd = self.run_as_current_user(self.fs.open, file, "rb")
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return None
            producer = EndlessProducer(fd) if name == endless else DripProducer(fd)
            self.push_dtp_data(producer, isproducer=True, file=None, cmd="RETR")
            return file

    return HostileHandler


def main():
    root, user, password = sys.argv[1:4]
    tls_folder = None
    throttle = 0
    no_size = False
    size_answer = -1
    endless = drip = None
    options = sys.argv[4:]
    while options:
        name = options.pop(0)
        if name == "--no-size":
            no_size = True
            continue
        value = options.pop(0)
        if name == "--tls":
            tls_folder = value
        elif name == "--throttle":
            throttle = int(value)
        elif name == "--size-answer":
            size_answer = int(value)
        elif name == "--endless":
            endless = value
        elif name == "--drip":
            drip = value
    logging.basicConfig(level=logging.ERROR)

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    if tls_folder:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class HandshakeFirstDTPHandler(TLS_DTPHandler):
            # libcurl secures the data connection as soon as it has connected, before it
            # sends RETR; pyftpdlib's data handler closes a connection that wants reading
            # before a command has set it up, which cuts that handshake off.
            def readable(self):
                if getattr(self, "_ssl_accepting", False):
                    return True
                return super().readable()

        handler = TLS_FTPHandler
        handler.certfile = make_certificate(tls_folder)
        handler.tls_control_required = True
        handler.tls_data_required = True
        handler.dtp_handler = HandshakeFirstDTPHandler
    else:
        handler = FTPHandler
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = False
    handler.banner = "test server ready"
    handler.auth_failed_timeout = 0  # a wrong password is answered at once
    if throttle:
        from pyftpdlib.handlers import ThrottledDTPHandler
        dtp = ThrottledDTPHandler
        dtp.write_limit = throttle
        handler.dtp_handler = dtp
    if no_size or size_answer >= 0 or endless or drip:
        handler = hostile(handler, no_size, size_answer, endless, drip)

    server = FTPServer(("127.0.0.1", 0), handler)
    server.max_cons = 64
    print("port %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
