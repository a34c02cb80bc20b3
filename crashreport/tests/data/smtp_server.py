"""A real SMTP server for the delivery tests: aiosmtpd on 127.0.0.1 and an ephemeral port.

Usage: smtp_server.py FOLDER [USER PASSWORD]. Prints the port, then stores each message as
FOLDER/<n>.eml with X-Rcpt-To and X-Mail-From lines in front. With a user and password, AUTH LOGIN
is required and other credentials are refused. Ends when its standard input closes.
"""
import asyncio
import os
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

folder = sys.argv[1]
user = sys.argv[2].encode() if len(sys.argv) > 3 else None
password = sys.argv[3].encode() if len(sys.argv) > 3 else None


class Store:
    count = 0

    async def handle_DATA(self, server, session, envelope):
        Store.count += 1
        path = os.path.join(folder, "%d.eml" % Store.count)
        with open(path + ".part", "wb") as out:
            out.write(b"X-Mail-From: " + envelope.mail_from.encode() + b"\r\n")
            out.write(b"X-Rcpt-To: " + ",".join(envelope.rcpt_tos).encode() + b"\r\n")
            out.write(envelope.original_content)
        os.rename(path + ".part", path)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login == user and data.password == password
    return AuthResult(success=ok)


async def main():
    loop = asyncio.get_running_loop()
    kwargs = {}
    if user is not None:
        kwargs = dict(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    server = await loop.create_server(lambda: SMTP(Store(), hostname="testmx", **kwargs), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    done = asyncio.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), loop.call_soon_threadsafe(done.set)), daemon=True).start()
    await done.wait()


asyncio.run(main())
