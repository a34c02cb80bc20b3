"""FTP server that takes uploads, for the delivery tests: 127.0.0.1, an ephemeral port printed on
stdout, passive mode allowed. User "uploader" with password "up-secret" may write into the root
folder. Ends when its standard input closes.

Usage: /usr/bin/python3 ftp_upload_server.py <root folder>
"""
import sys
import threading
import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

authorizer = DummyAuthorizer()
authorizer.add_user("uploader", "up-secret", sys.argv[1], perm="elrw")
FTPHandler.authorizer = authorizer
FTPHandler.auth_failed_timeout = 0.1
FTPHandler.passive_ports = None
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print(server.socket.getsockname()[1], flush=True)
threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
server.serve_forever()
