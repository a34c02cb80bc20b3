#!/usr/bin/env python3
"""Builds a complete update site for Ferlio from a build folder.

    make_update_site.py <build folder> <version> <site folder> [options]

The site holds one folder per language with the update description (index.htm, and index.html
for servers whose directory index has that name) and the packages it names:

    data_<language>-<version>.zip  Data/<language>/ (the shipped channel table and system tree)
    dll-<version>.zip              program files beside the executable (Language/, Script/, Ferlio.ini)
    bin-<version>.zip              the executable (it carries the function and line data of crash reports)
    res-<version>.zip              Skins/
    sound-<version>.zip            Sound/ (every language, "chs" being the fallback folder)

Package locations are relative, so any static HTTP or FTP server can host the folder as it is;
a build points its FERLIO_UPDATE_SERVERS at the site's base location (ending in "/"). Shared
packages are hard links in each language folder. Versions are compared as text by the program:
keep them of one width (e.g. 2026.12.13.1), or a newer version may sort before an older one.
The site is built aside and replaces the site folder only when complete.
"""

import argparse
import hashlib
import os
import shutil
import sys
import zipfile

STAMP = (2000, 1, 1, 0, 0, 0)  # fixed entry times: the same input gives the same package and MD5
USER_FILES = ("datauser.", "treeuser.", "tree_user")
SET_KEYS = ("Website", "WebFM", "SearchData", "Source", "Question", "SubmitRadio")


def fail(message):
    sys.exit(f"make_update_site: {message}")


def entries(app, top):
    """(archive name, path) of a folder under the application folder, folders first, sorted."""
    base = os.path.join(app, top)
    if os.path.isfile(base):
        return [(top, base)]
    result = []
    for folder, dirs, files in os.walk(base):
        dirs.sort()
        rel = os.path.relpath(folder, app).replace(os.sep, "/")
        result.append((rel + "/", folder))
        for name in sorted(files):
            if top.startswith("Data/") and name.lower().startswith(USER_FILES):
                continue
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


def md5(path):
    with open(path, "rb") as data:
        return hashlib.md5(data.read()).hexdigest().upper()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("version")
    parser.add_argument("site")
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
                lines += [f"Ver={version}", f"Url={os.path.basename(path)}", f"MD5={md5(path)}"]
        lines += ["[Info]", f"Ver={version}", f"Url={args.bulletin}", "Mode=1", f"Size={args.bulletin_size}"]
        lines += ["[ad]", "count=0", ""]
        text = "\r\n".join(lines).encode("utf-8")
        for index in ("index.htm", "index.html"):
            with open(os.path.join(folder, index), "wb") as out:
                out.write(text)
    for path in built.values():
        os.remove(path)

    shutil.rmtree(site, ignore_errors=True)
    os.rename(work, site)
    print(f"{site}: version {version} for {', '.join(languages)}")


if __name__ == "__main__":
    main()
