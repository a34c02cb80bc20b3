#!/usr/bin/python3
"""Makes the key pair an update site is signed with.

    make_update_key.py KEYFILE

Writes the secret key (base64 of the 32-byte Ed25519 seed) to KEYFILE, readable by its owner only,
and prints the public key in base64: give it to the build as FERLIO_UPDATE_KEY, and give KEYFILE
to make_update_site.py --key. An existing KEYFILE is never overwritten: a new key would make every
installed program refuse the site.
"""

import base64
import os
import sys

import nacl.signing


def main():
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__.strip())
    path = sys.argv[1]
    key = nacl.signing.SigningKey.generate()
    try:
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    except FileExistsError:
        sys.exit(f"make_update_key: {path} exists; it is left as it is")
    with os.fdopen(fd, "w") as out:
        out.write(base64.b64encode(bytes(key)).decode("ascii") + "\n")
    print(base64.b64encode(bytes(key.verify_key)).decode("ascii"))


if __name__ == "__main__":
    main()
