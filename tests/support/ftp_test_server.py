"""FTP server for tests: 127.0.0.1, an ephemeral port printed on stdout, passive mode refused so
that clients must use active mode, unless "passive" is given. Users: anonymous and "user" with
password "secret" may read, "uploader" with password "up-secret" may also write. SIZE fails for names
containing "nosize". Every command line is appended to the log file.

Usage: /usr/bin/python3 ftp_test_server.py <root folder> <log file> [passive]
"""
import sys
import threading
import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, log_path = sys.argv[1], sys.argv[2]
passive = sys.argv[3:] == ["passive"]


class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        with open(log_path, "a") as log:
            log.write(line + "\n")
        return super().pre_process_command(line, cmd, arg)

    def ftp_PASV(self, line):
        if passive:
            return super().ftp_PASV(line)
        self.respond("502 Passive mode refused.")

    def ftp_EPSV(self, line):
        if passive:
            return super().ftp_EPSV(line)
        self.respond("502 Passive mode refused.")

    def ftp_SIZE(self, path):
        if "nosize" in path:
            self.respond("550 SIZE refused.")
            return
        return super().ftp_SIZE(path)


authorizer = DummyAuthorizer()
authorizer.add_user("user", "secret", root, perm="elr")
authorizer.add_user("uploader", "up-secret", root, perm="elrw")
authorizer.add_anonymous(root)
Handler.authorizer = authorizer
Handler.banner = "ferlio test server"
Handler.auth_failed_timeout = 0.1
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
# Bounded in time even when the test that started it never stops it.
threading.Timer(600, lambda: os._exit(0)).start()
server.serve_forever()
