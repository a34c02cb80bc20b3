#!/usr/bin/python3
"""Builds a complete update site for Ferlio from a build folder.

    make_update_site.py <build folder> <version> <site folder> --key KEYFILE [options]

The site holds one folder per language with the update description (index.htm, and index.html
for servers whose directory index has that name), its Ed25519 signature made with the secret key
of make_update_key.py (index.htm.sig and index.html.sig: base64 of the detached signature of the
description's exact bytes) and the packages it names, each with its MD5, SHA256 and Size:

    data_<language>-<version>.zip  Data/<language>/ (the shipped channel table and system tree; never
                                   the user's files: datauser.*, treeuser.*, tree_user*, the
                                   Favourites and Recently Played groups, tree.dat, treeshipped.dat)
    dll-<version>.zip              program files beside the executable (Language/, Script/, Ferlio.ini)
    bin-<version>.zip              the executable (it carries the function and line data of crash reports)
    res-<version>.zip              Skins/
    sound-<version>.zip            Sound/ (every language, "chs" being the fallback folder)

Package locations are relative, so any static HTTP or FTP server can host the folder as it is;
a build points its FERLIO_UPDATE_SERVERS at the site's base location (ending in "/") and its
FERLIO_UPDATE_KEY at the public key that make_update_key.py printed. [bin] also names the
executable's version stamp (ProgramVersion), which the program checks after unpacking. Shared
packages are hard links in each language folder. Versions are compared as text by the program:
keep them of one width (e.g. 2026.12.13.1), or a newer version may sort before an older one.
The site is built aside and replaces the site folder only when complete.
"""

import argparse
import base64
import hashlib
import os
import shutil
import struct
import sys
import zipfile

import nacl.signing

STAMP = (2000, 1, 1, 0, 0, 0)  # fixed entry times: the same input gives the same package and MD5
# The user's files in a data folder: the user's table and tree, Favourites and Recently Played, the
# old single tree file, and the installation's record of what was shipped. No package brings one.
USER_PREFIXES = ("datauser.", "treeuser.", "tree_user")
USER_NAMES = ("treefavorites.dat", "treerecent.dat", "tree.dat", "treeshipped.dat")
SET_KEYS = ("Website", "WebFM", "SearchData", "Source", "Question", "SubmitRadio")


def fail(message):
    sys.exit(f"make_update_site: {message}")


def personal_group_files(data):
    """Files of the groups the user fills (keys -99 to -51, and user groups below -100) that the
    data folder's system tree names."""
    files = set()
    try:
        with open(os.path.join(data, "treesys.dat"), "rb") as tree:
            lines = tree.read().decode("utf-8", "replace").splitlines()
    except OSError:
        return files
    for line in lines:
        fields = line.split("/", 3)
        if len(fields) < 4 or "=" not in line:
            continue
        try:
            key = int(fields[2])
        except ValueError:
            key = -101
        if -99 <= key <= -51 or key < -100:
            files.add(line.rsplit("=", 1)[1].lower())
    return files


def is_user_file(name, personal):
    lower = name.lower()
    return lower.startswith(USER_PREFIXES) or lower in USER_NAMES or lower in personal


def entries(app, top):
    """(archive name, path) of a folder under the application folder, folders first, sorted."""
    base = os.path.join(app, top)
    if os.path.isfile(base):
        return [(top, base)]
    result = []
    for folder, dirs, files in os.walk(base):
        dirs.sort()
        rel = os.path.relpath(folder, app).replace(os.sep, "/")
        if top.startswith("Data/"):
            personal = personal_group_files(folder)
            dirs[:] = [name for name in dirs if not is_user_file(name, personal)]
            files = [name for name in files if not is_user_file(name, personal)]
        result.append((rel + "/", folder))
        for name in sorted(files):
            result.append((rel + "/" + name, os.path.join(folder, name)))
    return result


def write_zip(path, items):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, source in items:
            info = zipfile.ZipInfo(name, STAMP)
            mode = os.stat(source).st_mode
            info.external_attr = (mode & 0xFFFF) << 16
            if name.endswith("/"):
                info.external_attr |= 0x10
                archive.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(source, "rb") as data:
                    archive.writestr(info, data.read())


def digest(path, name):
    with open(path, "rb") as data:
        return hashlib.new(name, data.read()).hexdigest()


def package_lines(path):
    return [f"MD5={digest(path, 'md5').upper()}", f"SHA256={digest(path, 'sha256')}", f"Size={os.path.getsize(path)}"]


def signing_key(path):
    try:
        with open(path, "rb") as data:
            return nacl.signing.SigningKey(base64.b64decode(data.read().strip(), validate=True))
    except (OSError, ValueError) as error:
        fail(f"cannot read the secret key {path}: {error}")


STAMP_SECTION = b".ferlio_version"
STAMP_MARKER = b"FERLIO-VERSION-STAMP:"


def version_stamp(path):
    """The version in the executable's stamp section (64-bit little-endian ELF), or None."""
    with open(path, "rb") as data:
        elf = data.read()
    if elf[:6] != b"\x7fELF\x02\x01":
        return None
    shoff, = struct.unpack_from("<Q", elf, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", elf, 0x3A)

    def section(index):
        name, _, _, _, offset, size = struct.unpack_from("<IIQQQQ", elf, shoff + index * shentsize)
        return name, offset, size

    _, names_at, _ = section(shstrndx)
    for index in range(shnum):
        name, offset, size = section(index)
        if elf[names_at + name:].split(b"\0", 1)[0] == STAMP_SECTION:
            text = elf[offset:offset + size].split(b"\0", 1)[0]
            return text[len(STAMP_MARKER):].decode("ascii") if text.startswith(STAMP_MARKER) else None
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("version")
    parser.add_argument("site")
    parser.add_argument("--key", required=True, help="the secret key file of make_update_key.py")
    parser.add_argument("--languages", default="eng,chs,cht")
    parser.add_argument("--bulletin", default="", help="[Info] Url: a page shown to older programs")
    parser.add_argument("--bulletin-size", default="", help="[Info] Size")
    for key in SET_KEYS:
        parser.add_argument("--" + key.lower(), default="", help=f"[set] {key}")
    args = parser.parse_args()

    app = args.build if os.path.isfile(os.path.join(args.build, "Ferlio")) else os.path.join(args.build, "app")
    if not os.path.isfile(os.path.join(app, "Ferlio")):
        fail(f"no Ferlio executable in {args.build} or its app folder")
    version = args.version
    if not version or any(c in version for c in "\r\n=[]/\\ "):
        fail(f"version {version!r} is empty or holds a character an INI value or file name cannot")
    languages = [code for code in args.languages.split(",") if code]
    key = signing_key(args.key)
    program_version = version_stamp(os.path.join(app, "Ferlio"))
    if program_version is None:
        fail("the Ferlio executable carries no version stamp section")

    site = os.path.abspath(args.site.rstrip("/"))
    work = site + ".part"
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shared = {
        "dll": [e for top in ("Language", "Script", "Ferlio.ini") if os.path.exists(os.path.join(app, top))
                for e in entries(app, top)],
        "bin": entries(app, "Ferlio"),
        "res": entries(app, "Skins") if os.path.isdir(os.path.join(app, "Skins")) else [],
        "sound": entries(app, "Sound") if os.path.isdir(os.path.join(app, "Sound")) else [],
    }
    built = {}
    for name, items in shared.items():
        if items:
            path = os.path.join(work, f"{name}-{version}.zip")
            write_zip(path, items)
            built[name] = path

    for code in languages:
        folder = os.path.join(work, code)
        os.makedirs(folder)
        sections = {}
        data = os.path.join(app, "Data", code)
        if not os.path.isfile(os.path.join(data, "data.dat")):
            fail(f"no channel data for {code} in {data}")
        package = os.path.join(folder, f"data_{code}-{version}.zip")
        write_zip(package, entries(app, f"Data/{code}"))
        sections["Data"] = package
        for name, path in built.items():
            target = os.path.join(folder, os.path.basename(path))
            try:
                os.link(path, target)
            except OSError:
                shutil.copyfile(path, target)
            sections[name] = target
        lines = ["; Ferlio update description, version " + version, "[set]"]
        lines += [f"{key}={getattr(args, key.lower())}" for key in SET_KEYS]
        for section in ("Data", "dll", "bin", "res", "sound"):
            lines.append(f"[{section}]")
            if section in sections:
                path = sections[section]
                lines += [f"Ver={version}", f"Url={os.path.basename(path)}"] + package_lines(path)
                if section == "bin":
                    lines.append(f"ProgramVersion={program_version}")
        lines += ["[Info]", f"Ver={version}", f"Url={args.bulletin}", "Mode=1", f"Size={args.bulletin_size}"]
        lines += ["[ad]", "count=0", ""]
        text = "\r\n".join(lines).encode("utf-8")
        signature = base64.b64encode(key.sign(text).signature) + b"\n"
        for index in ("index.htm", "index.html"):
            with open(os.path.join(folder, index), "wb") as out:
                out.write(text)
            with open(os.path.join(folder, index + ".sig"), "wb") as out:
                out.write(signature)
    for path in built.values():
        os.remove(path)

    shutil.rmtree(site, ignore_errors=True)
    os.rename(work, site)
    print(f"{site}: version {version} for {', '.join(languages)}")


if __name__ == "__main__":
    main()
