#!/usr/bin/python3
"""Loopback FTP server for the update tests and benchmark.

ftpserver.py ROOT USER PASSWORD [--tls CERT_DIR] [--throttle BYTES_PER_SECOND]

Serves ROOT read-only to USER on 127.0.0.1, on a port the system picks, passive mode only.
With --tls it makes a self-signed certificate for 127.0.0.1 in CERT_DIR (cert.pem) and
requires explicit TLS (AUTH TLS) on the control and data connections. --throttle slows
downloads so that a test can act while a transfer runs. Prints "port N" once it
listens, then serves until killed.
"""
import logging
import os
import sys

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


def main():
    root, user, password = sys.argv[1:4]
    tls_folder = None
    throttle = 0
    options = sys.argv[4:]
    while options:
        name, value = options[0], options[1]
        options = options[2:]
        if name == "--tls":
            tls_folder = value
        elif name == "--throttle":
            throttle = int(value)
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

    server = FTPServer(("127.0.0.1", 0), handler)
    server.max_cons = 64
    print("port %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
